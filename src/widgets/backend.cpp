#include "widgets/backend.h"

void Backend::noticeCountChosen(int id) {
    if (Application && m_noticeHandlers.countChosen) {
        // A copy: the handler may set new handlers while it runs.
        const auto handler = m_noticeHandlers.countChosen;
        Application->invokeGuarded([&] { handler(id); });
    }
}

void Backend::noticeClicked(int id) {
    if (Application && m_noticeHandlers.clicked) {
        const auto handler = m_noticeHandlers.clicked;
        Application->invokeGuarded([&] { handler(id); });
    }
}
