/*
 * Plays the printer's side of TCP connections on the local host. take() gives each accepted socket
 * its own EscPosDecoder; received bytes go through feed(), whose callbacks consult the sensor
 * flags shared by all connections, and status answers return on the same socket. Cuts and counters
 * gather in the printer across connections, with a decoder's unknown bytes added when its
 * connection closes.
 */
#include "fake_escpos_printer.h"

#include <QTcpSocket>

#include <memory>

using namespace Qt::StringLiterals;

FakeEscPosPrinter::FakeEscPosPrinter(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, so the queue is drained.
        while (QTcpSocket *socket = m_server.nextPendingConnection())
            take(socket);
    });
}

FakeEscPosPrinter::~FakeEscPosPrinter()
{
    // The connections are the server's children and go after this: they must not call back.
    for (auto it = m_decoders.cbegin(); it != m_decoders.cend(); ++it) {
        it.key()->disconnect(this);
        delete it.value();
    }
    m_decoders.clear();
}

bool FakeEscPosPrinter::listen(quint16 port)
{
    if (port == 0)
        port = m_port;
    if (!m_server.listen(QHostAddress::LocalHost, port))
        return false;
    m_port = m_server.serverPort();
    return true;
}

void FakeEscPosPrinter::refuse()
{
    // Connections already accepted stay open, and m_port is kept for the next listen().
    m_server.close();
}

QString FakeEscPosPrinter::url(int dots) const
{
    return u"escpos://127.0.0.1:%1?dots=%2"_s.arg(m_port).arg(dots);
}

char FakeEscPosPrinter::statusByte(int n) const
{
    // Bits 1 and 4 are always set in an answer.
    uchar byte = 0x12;
    // The flags add up: for n = 4, a paper end gives 0x12 | 0x0c | 0x60 = 0x7e, and a near end
    // alone 0x1e.
    switch (n) {
    case 1:
        if (m_paperEnd || m_coverOpen)
            byte |= 0x08;
        break;
    case 2:
        if (m_coverOpen)
            byte |= 0x04;
        if (m_paperEnd)
            byte |= 0x20;
        break;
    case 4:
        if (m_paperNearEnd || m_paperEnd)
            byte |= 0x0c;
        if (m_paperEnd)
            byte |= 0x60;
        break;
    default:
        break;
    }
    return char(byte);
}

void FakeEscPosPrinter::take(QTcpSocket *socket)
{
    ++m_connections;
    auto *decoder = new EscPosDecoder;
    m_decoders.insert(socket, decoder);
    m_mostAtOnce = std::max(m_mostAtOnce, int(m_decoders.size()));
    decoder->onStatusQuestion = [this](int n) {
        // A silent printer still counts and signals the question; it just withholds the answer.
        ++m_statusQuestions;
        Q_EMIT statusAsked(n);
        return m_silent ? QByteArray() : QByteArray(1, statusByte(n));
    };
    decoder->onBand = [this, decoder] {
        // Checked after a whole band, so the limit can be overshot: with 1000 bytes and bands of
        // 576, paper ends at 1152. Clearing the limit makes this happen once per setting.
        if (m_runsOutAfter && decoder->rasterBytes() >= *m_runsOutAfter && !m_paperEnd) {
            m_paperEnd = true;
            m_runsOutAfter.reset();
            Q_EMIT paperRanOut();
        }
    };
    // The decoder has already let go of the image, so a cut turned down here is lost, not kept
    // until the paper returns.
    decoder->onCut = [this](const EscPosDecoder::Cut &cut) {
        // Without paper, or with the cover open, nothing whole comes out.
        if (m_paperEnd || m_coverOpen)
            return;
        m_cuts.append(cut);
        Q_EMIT this->cut(int(m_cuts.size()) - 1);
    };
    connect(socket, &QTcpSocket::readyRead, this, [socket, decoder] {
        const QByteArray answer = decoder->feed(socket->readAll());
        if (!answer.isEmpty())
            socket->write(answer);
    });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        // Taken out of the hash so that the destructor does not delete the decoder again.
        if (EscPosDecoder *decoder = m_decoders.take(socket)) {
            m_unknownBytes += decoder->unknownBytes();
            delete decoder;
        }
        // The socket is still emitting this signal, so it cannot be deleted on the spot.
        socket->deleteLater();
    });
    Q_EMIT connected();
}
