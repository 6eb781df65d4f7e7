/*
 * Tests SwitchTabWidget, whose switch handler is called with the current and requested index
 * before a page change, from the tab bar or from setCurrentIndex. A handler that returns true
 * keeps the old page and tab. Also tests ElasticPanel's clicked signal and how it clamps its flood
 * percentage.
 */
#include <gtest/gtest.h>
#include <QLabel>
#include <QTest>

#include "platform/widgets/elasticpanel.h"
#include "platform/widgets/switchtab.h"

TEST(SwitchTab, HandlerMayKeepTheOldPage) {
    SwitchTabWidget tabs;
    // The captions carry "&" access-key markers, and the first two are Chinese.
    for (const char* caption : {"查詢&1", "設定報價&2", "選項"}) tabs.addPage(new QLabel(caption), caption);
    tabs.resize(400, 300);
    tabs.show();
    QList<std::pair<int, int>> calls;
    bool refuse = true;
    // Records every call; returning true refuses the switch.
    tabs.setSwitchHandler([&](int from, int to) {
        calls.append({from, to});
        return refuse;
    });

    // Refused: the tab and the page stay where they were.
    tabs.tabBar()->setCurrentIndex(1);
    // After a refusal, the tab bar and the page both stay on the old index.
    EXPECT_EQ(tabs.currentIndex(), 0);
    EXPECT_EQ(tabs.tabBar()->currentIndex(), 0);
    // setCurrentIndex reports a refused switch by returning false.
    EXPECT_FALSE(tabs.setCurrentIndex(2));
    EXPECT_EQ(tabs.currentIndex(), 0);

    refuse = false;
    // A real mouse click on tab 1, to test the path a user takes.
    QTest::mouseClick(tabs.tabBar(), Qt::LeftButton, {}, tabs.tabBar()->tabRect(1).center());
    EXPECT_EQ(tabs.currentIndex(), 1);
    EXPECT_TRUE(tabs.setCurrentIndex(2));
    EXPECT_EQ(tabs.currentIndex(), 2);
    // Asking for the index already in front returns true without calling the handler, so the
    // expected list has no {2, 2}.
    EXPECT_TRUE(tabs.setCurrentIndex(2));  // the page in front asks nothing

    // Two refused calls from 0, then the click from 0 to 1, then the call from 1 to 2.
    const QList<std::pair<int, int>> expected = {{0, 1}, {0, 2}, {0, 1}, {1, 2}};
    EXPECT_EQ(calls, expected);
}

TEST(ElasticPanel, ClickAndFlood) {
    ElasticPanel p;
    p.resize(200, 24);
    p.show();
    int clicks = 0;
    QObject::connect(&p, &ElasticPanel::clicked, [&] { ++clicks; });
    QTest::mouseClick(&p, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    // The percentage is clamped to 0 to 100: 150 reads back as 100, -5 as 0, and 40 stays 40.
    for (const auto& [in, out] : {std::pair{150, 100}, {-5, 0}, {40, 40}}) {
        p.setFloodPercent(in);
        EXPECT_EQ(p.floodPercent(), out);
    }
}
