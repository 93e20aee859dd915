#pragma once

#include <QByteArray>
#include <QList>

namespace quelmora {

// The paper sizes a printer takes, as the printing system reports them, in hundredths of a
// millimetre: sizes by name, and ranges in which any size can be asked for (roll paper).
struct MediaSizes
{
    struct Named
    {
        QByteArray name;
        int width = 0;
        int length = 0;
    };
    struct Range
    {
        int minWidth = 0;
        int maxWidth = 0;
        int minLength = 0;
        int maxLength = 0;
    };

    QList<Named> named;
    QList<Range> ranges;
};

} // namespace quelmora
