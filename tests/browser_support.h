// A headless chromium for the tests, driven over its DevTools protocol on
// a pipe (--remote-debugging-pipe: JSON messages ended by NUL bytes on file
// descriptors 3 and 4), so that a test reads what the browser itself makes
// of a page: its text, the place of its elements, a screenshot.
#ifndef QRVN_TESTS_BROWSER_SUPPORT_H
#define QRVN_TESTS_BROWSER_SUPPORT_H

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace browser {

constexpr int kReplyTimeoutMs = 60000;
constexpr int kLoadTimeoutMs = 30000;

// chromium's path on PATH, or "" when it is not installed.
inline std::string find_chromium() {
  const char* path = getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  for (size_t start = 0; start <= dirs.size();) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    for (const char* name : {"chromium", "chromium-browser"}) {
      std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    start = end + 1;
  }
  return "";
}

// s as a JSON string literal.
inline std::string json_quote(const std::string& s) {
  std::string out = "\"";
  for (char ch : s) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char hex[8];
      snprintf(hex, sizeof hex, "\\u%04x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

inline void append_utf8_code(std::string& out, unsigned u) {
  if (u < 0x80) {
    out += static_cast<char>(u);
  } else if (u < 0x800) {
    out += static_cast<char>(0xC0 | u >> 6);
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else if (u < 0x10000) {
    out += static_cast<char>(0xE0 | u >> 12);
    out += static_cast<char>(0x80 | (u >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | u >> 18);
    out += static_cast<char>(0x80 | (u >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (u >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  }
}

// The string value after the first occurrence of key (as "key":"...") in
// a message, decoded; found is false when there is none.
inline std::string json_string_value(const std::string& message, const std::string& key, bool& found) {
  std::string out;
  std::string lead = "\"" + key + "\":\"";
  size_t pos = message.find(lead);
  found = false;
  if (pos == std::string::npos) return out;
  for (size_t i = pos + lead.size(); i < message.size(); ++i) {
    char c = message[i];
    if (c == '"') {
      found = true;
      return out;
    }
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i >= message.size()) break;
    char e = message[i];
    switch (e) {
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'u': {
        if (i + 4 >= message.size()) return out;
        unsigned u = static_cast<unsigned>(strtoul(message.substr(i + 1, 4).c_str(), nullptr, 16));
        i += 4;
        if (u >= 0xD800 && u < 0xDC00 && i + 6 < message.size() && message[i + 1] == '\\' &&
            message[i + 2] == 'u') {
          unsigned low = static_cast<unsigned>(strtoul(message.substr(i + 3, 4).c_str(), nullptr, 16));
          u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
          i += 6;
        }
        append_utf8_code(out, u);
        break;
      }
      default: out += e; break;
    }
  }
  return out;
}

inline std::string base64_decode(const std::string& in) {
  std::string out;
  unsigned bits = 0;
  int count = 0;
  for (char c : in) {
    int v = c >= 'A' && c <= 'Z' ? c - 'A' : c >= 'a' && c <= 'z' ? c - 'a' + 26
            : c >= '0' && c <= '9' ? c - '0' + 52 : c == '+' ? 62 : c == '/' ? 63 : -1;
    if (v < 0) continue;
    bits = bits << 6 | static_cast<unsigned>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>(bits >> count & 0xFF);
    }
  }
  return out;
}

// One browser in a fresh, empty profile, with one page open.
struct Browser {
  pid_t pid = -1;
  int to = -1;    // our end of its descriptor 3
  int from = -1;  // our end of its descriptor 4
  std::string profile;
  std::string pending;  // bytes read past the last message
  int next_id = 1;
  std::string session;
  std::string error;

  Browser() = default;
  Browser(const Browser&) = delete;
  Browser& operator=(const Browser&) = delete;
  ~Browser() { stop(); }

  bool start(const std::string& chromium, const std::string& scratch) {
    profile = scratch + "/chromium-profile";
    if (mkdir(profile.c_str(), 0700) != 0) return fail("cannot make the profile directory");
    int down[2];
    int up[2];
    if (pipe(down) != 0 || pipe(up) != 0) return fail("no pipe");
    std::vector<std::string> args = {
        chromium, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
        "--disable-background-networking", "--disable-component-update", "--disable-sync",
        "--user-data-dir=" + profile, "--remote-debugging-pipe", "--window-size=1000,800",
        "--hide-scrollbars", "--force-device-scale-factor=1"};
    // Chromium's sandbox refuses to run as root.
    if (geteuid() == 0) args.push_back("--no-sandbox");
    args.push_back("about:blank");
    std::string log = scratch + "/chromium.log";
    pid = fork();
    if (pid == 0) {
      setpgid(0, 0);
      // Out of the way of 3 and 4 first, then into place.
      int in = fcntl(down[0], F_DUPFD, 10);
      int out = fcntl(up[1], F_DUPFD, 10);
      if (in < 0 || out < 0 || dup2(in, 3) < 0 || dup2(out, 4) < 0) _exit(127);
      for (int fd = 5; fd < 64; ++fd) close(fd);
      int null = ::open("/dev/null", O_RDONLY);
      int logfd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (null >= 0) dup2(null, 0);
      if (logfd >= 0) {
        dup2(logfd, 1);
        dup2(logfd, 2);
      }
      setenv("HOME", profile.c_str(), 1);
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(chromium.c_str(), argv.data());
      _exit(127);
    }
    close(down[0]);
    close(up[1]);
    to = down[1];
    from = up[0];
    if (pid < 0) return fail("cannot fork");
    signal(SIGPIPE, SIG_IGN);
    return true;
  }

  void stop() {
    if (pid > 0) {
      if (to >= 0) send_raw("{\"id\":999999,\"method\":\"Browser.close\"}");
      for (int i = 0; i < 50; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
          pid = -1;
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      if (pid > 0) {
        kill(-pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
      }
    }
    if (to >= 0) close(to);
    if (from >= 0) close(from);
    to = from = -1;
  }

  bool fail(const std::string& what) {
    error = what;
    return false;
  }

  bool send_raw(const std::string& message) {
    std::string bytes = message;
    bytes.push_back('\0');
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = write(to, bytes.data() + done, bytes.size() - done);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }

  // The next message, or "" when none comes in time.
  std::string receive(int timeout_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      size_t end = pending.find('\0');
      if (end != std::string::npos) {
        std::string message = pending.substr(0, end);
        pending.erase(0, end + 1);
        return message;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0) return "";
      pollfd p{from, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left)) <= 0) return "";
      char buffer[65536];
      ssize_t n = read(from, buffer, sizeof buffer);
      if (n <= 0) return "";
      pending.append(buffer, static_cast<size_t>(n));
    }
  }

  // Sends a command (to the page once one is open) and returns its reply;
  // "" when none came, with error set.
  std::string call(const std::string& method, const std::string& params = "{}") {
    int id = next_id++;
    std::string message = "{\"id\":" + std::to_string(id) + ",\"method\":\"" + method +
                          "\",\"params\":" + params;
    if (!session.empty()) message += ",\"sessionId\":\"" + session + "\"";
    message += "}";
    if (!send_raw(message)) {
      error = method + ": the browser is gone";
      return "";
    }
    std::string lead = "{\"id\":" + std::to_string(id) + ",";
    for (;;) {
      std::string reply = receive(kReplyTimeoutMs);
      if (reply.empty()) {
        error = method + ": no reply from the browser";
        return "";
      }
      if (reply.compare(0, lead.size(), lead) == 0) {
        if (reply.find("\"error\":") != std::string::npos) error = method + ": " + reply;
        return reply;
      }
    }
  }

  // Opens url in a new page and waits until it has loaded.
  bool open(const std::string& url) {
    session.clear();  // targets are made by the browser, not by a page
    std::string created = call("Target.createTarget", "{\"url\":" + json_quote(url) + "}");
    bool found = false;
    std::string target = json_string_value(created, "targetId", found);
    if (!found) return fail("Target.createTarget: " + created);
    std::string attached = call("Target.attachToTarget",
                                "{\"targetId\":" + json_quote(target) + ",\"flatten\":true}");
    session = json_string_value(attached, "sessionId", found);
    if (!found) return fail("Target.attachToTarget: " + attached);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLoadTimeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
      if (evaluate("document.readyState + ' ' + location.href") == "complete " + url) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return fail("the page did not load: " + url);
  }

  // The value of a JavaScript expression in the page, as a string. DevTools
  // evaluates it whatever the page's own policy allows.
  std::string evaluate(const std::string& expression) {
    std::string reply = call("Runtime.evaluate", "{\"expression\":" + json_quote("String(" + expression + ")") +
                                                     ",\"returnByValue\":true}");
    bool found = false;
    std::string value = json_string_value(reply, "value", found);
    if (!found) error = "Runtime.evaluate " + expression + ": " + reply;
    return value;
  }

  // A PNG of the page's area from (0, 0), width by height CSS pixels.
  std::string screenshot(int width, int height) {
    std::string reply = call("Page.captureScreenshot",
                             "{\"format\":\"png\",\"captureBeyondViewport\":true,\"clip\":{\"x\":0,\"y\":0,"
                             "\"width\":" + std::to_string(width) + ",\"height\":" + std::to_string(height) +
                                 ",\"scale\":1}}");
    bool found = false;
    std::string data = json_string_value(reply, "data", found);
    if (!found) error = "Page.captureScreenshot: " + reply;
    return base64_decode(data);
  }
};

}  // namespace browser

#endif
