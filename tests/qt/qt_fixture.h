#pragma once

#include <gtest/gtest.h>
#include <ostream>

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

// Each test gets its own application object over the shared backend.
class QtTest : public ::testing::Test {
protected:
    QtBackend& backend = sharedBackend();
    TApplication app{backend};
};
