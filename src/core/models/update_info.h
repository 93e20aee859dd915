#pragma once

#include <QObject>
#include <QString>

namespace quelmora {

// A published version newer than the running program, as the update manifest describes it.
struct UpdateInfo
{
    Q_GADGET
    Q_PROPERTY(QString version MEMBER version CONSTANT)
    Q_PROPERTY(QString url MEMBER url CONSTANT)
    Q_PROPERTY(QString notes MEMBER notes CONSTANT)

public:
    QString version;
    QString url;
    QString notes;

    friend bool operator==(const UpdateInfo &, const UpdateInfo &) = default;
};

} // namespace quelmora
