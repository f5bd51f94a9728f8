#pragma once

#include <functional>
#include <string>

// The root of everything a handler can receive as its sender.
class TObject {
public:
    virtual ~TObject() = default;
};

// A named object with the integer tag that families of items use to carry their
// slot index.
class TComponent : public TObject {
public:
    explicit TComponent(std::string name, int tag = 0) : m_name(std::move(name)), m_tag(tag) {}

    const std::string& name() const { return m_name; }
    int tag() const { return m_tag; }

private:
    std::string m_name;
    int m_tag;
};

using TNotifyEvent = std::function<void(TObject* sender)>;
using TKeyPressEvent = std::function<void(TObject* sender, char& key)>;
using TCloseQueryEvent = std::function<void(TObject* sender, bool& canClose)>;

struct TPoint {
    int x = 0;
    int y = 0;
    bool operator==(const TPoint&) const = default;
};
