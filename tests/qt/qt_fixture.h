#pragma once

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

#include <QApplication>
#include <QLocale>
#include <QString>

#include "backends/qt/qt_backend.h"
#include "widgets/application.h"

// Failure messages show Qt strings as text.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

// One QApplication per process: the backend that owns it lives for the whole run.
// A German locale makes a group separator, if one were shown, appear as "10.000".
inline QtBackend& sharedBackend() {
    static int argc = 1;
    static char name[] = "plaudex_qt_test";
    static char* argv[] = {name, nullptr};
    static QtBackend* backend = [] {
        auto* created = new QtBackend(argc, argv);
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // The offscreen platform has no tray; tests say whether there is one.
        created->setTrayProbe([] { return true; });
        return created;
    }();
    return *backend;
}

// What the person did, as the program would hear it, one line each and whether it came
// through the application's guard.
class RecordedEvents final : public DesktopEvents {
public:
    explicit RecordedEvents(Application& app) : m_app(app) {}
    void trayPressed(TrayPress press) override {
        record(press == TrayPress::Left    ? "press left"
               : press == TrayPress::Right ? "press right"
                                           : "press middle");
    }
    void hostMenuChosen(MenuItem& item) override { record("host " + item.name()); }
    void noticeCountChosen(int id) override { record("count " + std::to_string(id)); }
    void noticeClicked(int id) override { record("click " + std::to_string(id)); }
    void noticeNotShown(int id) override { record("unseen " + std::to_string(id)); }
    void dialogButtonPressed(DialogButton button) override {
        record("button " + std::to_string(static_cast<int>(button)));
    }

    std::vector<std::string> events;

private:
    void record(std::string what) {
        events.push_back(what + (m_app.handling() ? " guarded" : " unguarded"));
    }
    Application& m_app;
};

// Each test gets its own application object over the shared backend, and hears what the
// person does.
class QtTest : public ::testing::Test {
protected:
    QtTest() { backend.setEvents(&recorded); }
    ~QtTest() override { backend.setEvents(nullptr); }

    QtBackend& backend = sharedBackend();
    Application app{backend};
    RecordedEvents recorded{app};
};
