#pragma once

#include "models/display.h"
#include "models/shop.h"
#include "services/poller_service.h"
#include "state/display_tab_list_model.h"
#include "state/displays_state.h"
#include "state/screen_context.h"
#include "state/screen_state.h"
#include "state/shop_dropdown_state.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <optional>

class TestDisplaysPageState;

namespace quelmora {

// The displays screen: the shop selector, "Cargar displays", and one tab per display of the
// last load, each with its page and running poller. Every page lives while its display is
// listed, shown or not; the tabs are rebuilt from scratch when another shop is chosen.
class DisplaysPageState : public ScreenState
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the home screen")
    Q_PROPERTY(ShopDropdownState *shopDropdown READ shopDropdown CONSTANT)
    Q_PROPERTY(DisplayTabListModel *tabs READ tabs CONSTANT)
    Q_PROPERTY(int currentTab READ currentTab WRITE setCurrentTab NOTIFY currentTabChanged)
    Q_PROPERTY(int tabAreaGeneration READ tabAreaGeneration NOTIFY tabAreaGenerationChanged)

public:
    explicit DisplaysPageState(ScreenContext context, QObject *parent = nullptr);
    ~DisplaysPageState() override;

    [[nodiscard]] ShopDropdownState *shopDropdown() { return m_shopDropdown; }
    [[nodiscard]] DisplaysState &displaysState() { return m_displays; }
    [[nodiscard]] DisplayTabListModel *tabs() { return &m_tabs; }
    [[nodiscard]] const std::optional<Shop> &selectedShop() const { return m_selectedShop; }
    [[nodiscard]] bool autoLoaded() const { return m_autoLoaded; }

    // The selected tab, shared by the strip and the body; -1 while there are no tabs.
    [[nodiscard]] int currentTab() const { return m_currentTab; }
    void setCurrentTab(int index);
    // Counts the times the tab area was created anew (another shop).
    [[nodiscard]] int tabAreaGeneration() const { return m_tabAreaGeneration; }

    // Time between the polls of pages created from now on.
    void setPollInterval(std::chrono::milliseconds interval) { m_pollInterval = interval; }

    // The button "Cargar displays".
    Q_INVOKABLE void loadDisplays();

    [[nodiscard]] static QString noShopMessage();
    [[nodiscard]] static QString noDisplaysMessage();
    [[nodiscard]] static QString connectionErrorMessage();

Q_SIGNALS:
    void currentTabChanged();
    void tabAreaGenerationChanged();
    void selectedShopChanged();
    // A short message at the bottom of the screen.
    void snackBarRequested(const QString &text);

private:
    friend class ::TestDisplaysPageState;

    // The shop selector's callback, for a choice by hand or the restored shop.
    void _onShopChanged(const Shop &shop);
    // Never fails towards its caller and is never awaited.
    QCoro::Task<> _loadDisplays();
    void _onDisplaysChanged();
    // Discards every slot and creates one per current display; the first tab is selected.
    void recreateTabArea();
    [[nodiscard]] std::unique_ptr<DisplaySlot> createSlot(const Display &display) const;
    // Leaves out later displays with an id seen before, with a warning naming the id.
    [[nodiscard]] static QList<Display> withoutRepeatedIds(const QList<Display> &displays);

    ScreenContext m_context;
    DisplaysState m_displays;
    DisplayTabListModel m_tabs;
    ShopDropdownState *m_shopDropdown = nullptr;
    std::optional<Shop> m_selectedShop;
    bool m_autoLoaded = false;
    int m_currentTab = -1;
    int m_tabAreaGeneration = 0;
    std::chrono::milliseconds m_pollInterval = PollerService::defaultPollInterval;
};

} // namespace quelmora
