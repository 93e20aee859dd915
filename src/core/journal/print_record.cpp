#include "journal/print_record.h"

#include <array>
#include <utility>

using namespace Qt::StringLiterals;

namespace quelmora {

namespace {

// The names stored in the journal file; they never change.
const std::array<std::pair<PrintRecord::State, QString>, 10> stateNames{{
    {PrintRecord::State::Downloading, u"downloading"_s},
    {PrintRecord::State::DownloadFailed, u"download_failed"_s},
    {PrintRecord::State::Pending, u"pending"_s},
    {PrintRecord::State::Retrying, u"retrying"_s},
    {PrintRecord::State::Submitting, u"submitting"_s},
    {PrintRecord::State::Sending, u"sending"_s},
    {PrintRecord::State::Queued, u"queued"_s},
    {PrintRecord::State::Printed, u"printed"_s},
    {PrintRecord::State::Failed, u"failed"_s},
    {PrintRecord::State::Cancelled, u"cancelled"_s},
}};

} // namespace

QString PrintRecord::stateName(State state)
{
    for (const auto &[known, name] : stateNames) {
        if (known == state)
            return name;
    }
    return {};
}

std::optional<PrintRecord::State> PrintRecord::stateFromName(const QString &name)
{
    for (const auto &[state, known] : stateNames) {
        if (known == name)
            return state;
    }
    return std::nullopt;
}

} // namespace quelmora
