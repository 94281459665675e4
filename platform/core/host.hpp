#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillora {

class Log;

// A handle on one class of the host, held for a call and released when destroyed.
class HostClass {
public:
    virtual ~HostClass() = default;
    // Calls a static method of the class with one text argument; the failure's text, if any.
    virtual std::optional<std::string> CallStatic(std::string_view method, std::string_view arg) = 0;
};

// The host around the app (an Android activity on phones). Outgoing static calls go to a class
// of the host through a handle; where there is no such host they are written to the log.
class HostBridge {
public:
    virtual ~HostBridge() = default;
    // A handle on the host's class `className`; null, with `error` set, when there is none.
    virtual std::unique_ptr<HostClass> OpenClass(std::string_view className, std::string& error) = 0;
};

class LoggingHostBridge : public HostBridge {
public:
    explicit LoggingHostBridge(Log& log) : log_(log) {}
    std::unique_ptr<HostClass> OpenClass(std::string_view className, std::string& error) override;

private:
    Log& log_;
};

// The record-audio permission and its kin.
class Permissions {
public:
    virtual ~Permissions() = default;
    virtual bool Granted(std::string_view permission) const = 0;
    virtual void Request(std::string_view permission) = 0;
};

// Headless and test permissions: a fixed answer, with every request remembered.
class FixedPermissions : public Permissions {
public:
    explicit FixedPermissions(bool granted) : granted_(granted) {}
    bool Granted(std::string_view) const override { return granted_; }
    void Request(std::string_view permission) override { requests.emplace_back(permission); }
    std::vector<std::string> requests;

private:
    bool granted_;
};

// Opens an address in the learner's browser: http and https only; the program is started
// without a shell, with the address as one argument. A refusal or failure says why in `why`.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual bool Open(std::string_view url, std::string& why) = 0;
};

bool IsWebAddress(std::string_view url);

class BrowserUrlOpener : public UrlOpener {
public:
    ~BrowserUrlOpener() override;
    bool Open(std::string_view url, std::string& why) override;

private:
    // Openers still running; reaped once they have finished, so none is left a zombie.
    void ReapFinished();
    std::vector<int> children_;
};

class RecordingUrlOpener : public UrlOpener {
public:
    bool Open(std::string_view url, std::string& why) override;
    std::vector<std::string> opened;
};

}  // namespace quillora
