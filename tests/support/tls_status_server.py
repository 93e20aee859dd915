#!/usr/bin/env python3
"""A TLS server on 127.0.0.1 that answers every HTTP request with whether its connection resumed
a TLS session: the body is "Reused" or "New". All connections share one TLS context, so a
session (a TLS 1.3 ticket) given on one connection can be resumed on the next; with
--no-sessions no ticket is given and every handshake is a full one. Each answer ends its
connection. The first line written is "listening PORT"."""

import argparse
import socket
import ssl
import sys


def read_head(connection):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = connection.recv(4096)
        if not chunk:
            return None
        data += chunk
    return data


def serve(connection, context):
    with context.wrap_socket(connection, server_side=True) as tls:
        if read_head(tls) is None:
            return
        body = b"Reused" if tls.session_reused else b"New"
        tls.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n"
                    b"Content-Length: %d\r\nConnection: close\r\n\r\n" % len(body) + body)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--no-sessions", action="store_true")
    arguments = parser.parse_args()
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(arguments.cert, arguments.key)
    if arguments.no_sessions:
        context.num_tickets = 0
        context.options |= ssl.OP_NO_TICKET
    server = socket.create_server(("127.0.0.1", 0))
    print("listening", server.getsockname()[1], flush=True)
    while True:
        connection, _ = server.accept()
        try:
            serve(connection, context)
        except (OSError, ssl.SSLError) as error:
            print("connection failed:", error, file=sys.stderr, flush=True)


if __name__ == "__main__":
    main()
