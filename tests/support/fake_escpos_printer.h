#pragma once

#include "escpos_decoder.h"

#include <QHash>
#include <QObject>
#include <QTcpServer>

#include <optional>

class QTcpSocket;

// A network receipt printer on 127.0.0.1 for the tests and the demo: what it receives is
// decoded (EscPosDecoder) into one image per cut, and DLE EOT questions are answered from the
// state the test sets. It can stay silent on status questions, refuse connections (stop
// listening, then listen again on the same port) and run out of paper in the middle of a ticket.
class FakeEscPosPrinter : public QObject
{
    Q_OBJECT

public:
    explicit FakeEscPosPrinter(QObject *parent = nullptr);
    ~FakeEscPosPrinter() override;

    // Listens on 127.0.0.1 (port 0: any free port; later calls reuse the port first taken).
    bool listen(quint16 port = 0);
    // Stops listening: connections are refused until listen() again.
    void refuse();
    [[nodiscard]] quint16 port() const { return m_port; }
    // escpos://127.0.0.1:PORT?dots=N
    [[nodiscard]] QString url(int dots = 576) const;

    // What the sensors say.
    void setPaperEnd(bool on) { m_paperEnd = on; }
    void setPaperNearEnd(bool on) { m_paperNearEnd = on; }
    void setCoverOpen(bool on) { m_coverOpen = on; }
    // A printer that ignores DLE EOT.
    void setSilent(bool on) { m_silent = on; }
    // The paper runs out once this many raster bytes of one connection have been received: the
    // image being printed is lost and nothing more is printed until the paper is back.
    void setPaperRunsOutAfter(std::optional<qint64> rasterBytes) { m_runsOutAfter = rasterBytes; }

    // The DLE EOT answers as the sensors stand.
    [[nodiscard]] char statusByte(int n) const;

    [[nodiscard]] const QList<EscPosDecoder::Cut> &cuts() const { return m_cuts; }
    [[nodiscard]] int connections() const { return m_connections; }
    // The most connections that were open at once.
    [[nodiscard]] int mostAtOnce() const { return m_mostAtOnce; }
    [[nodiscard]] int statusQuestions() const { return m_statusQuestions; }
    [[nodiscard]] int unknownBytes() const { return m_unknownBytes; }

Q_SIGNALS:
    void connected();
    void statusAsked(int n);
    void cut(int index);
    void paperRanOut();

private:
    void take(QTcpSocket *socket);

    QTcpServer m_server;
    quint16 m_port = 0;
    bool m_paperEnd = false;
    bool m_paperNearEnd = false;
    bool m_coverOpen = false;
    bool m_silent = false;
    std::optional<qint64> m_runsOutAfter;
    QHash<QTcpSocket *, EscPosDecoder *> m_decoders;
    QList<EscPosDecoder::Cut> m_cuts;
    int m_connections = 0;
    int m_mostAtOnce = 0;
    int m_statusQuestions = 0;
    int m_unknownBytes = 0;
};
