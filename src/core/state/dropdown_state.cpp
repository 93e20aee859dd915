#include "state/dropdown_state.h"

namespace quelmora {

DropdownState::DropdownState(QString placeholderText, QString accessibleName, QObject *parent)
    : QObject(parent)
    , m_placeholderText(std::move(placeholderText))
    , m_accessibleName(std::move(accessibleName))
{}

} // namespace quelmora
