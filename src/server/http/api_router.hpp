// The API dispatcher. The order in which route families and gates are tried is fixed here, once, so
// that a route added later lands in its place and an unknown path is stopped by the same gates as a
// known one (401 for a visitor, 403 for a non-administrator, then 404).
//
// Routes are named "METHOD /path"; a name ending in "/*" matches every path that begins with the
// part before the "*". A route without an installed handler is not part of this build and is passed
// over like an unknown path.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "server/http/http_message.hpp"

namespace pellora::server {

using RouteHandler = std::function<asio::awaitable<Reply>(Request&)>;
// A gate returns to let the request go on, or throws the HttpError that answers it.
using Gate = std::function<void(const Request&)>;

// Gate names, in the order they are met.
inline constexpr std::string_view kGateUpdateRestart = "update-restart";  // methods other than GET
inline constexpr std::string_view kGateSameOrigin = "same-origin";        // methods other than GET
inline constexpr std::string_view kGateSignedIn = "signed-in";
inline constexpr std::string_view kGateAdministrator = "administrator";
inline constexpr std::string_view kGatePairedUsers = "paired-users";  // /api/users and below

class ApiRouter {
 public:
  ApiRouter();

  // Installs a route's handler; throws std::logic_error for a name that has no place in the order.
  void on(std::string_view route, RouteHandler handler);
  // Installs a gate; every gate must be installed before the first request.
  void gate(std::string_view name, Gate gate);

  // Runs the request through the order; 404 "Endpoint not found." when nothing answers.
  asio::awaitable<Reply> dispatch(Request& request) const;

  // Every route name in the order (for checks and documentation).
  std::vector<std::string> routeNames() const;

 private:
  struct Step {
    enum class Kind { route, gate, boothFamily } kind;
    std::string name;    // "METHOD /path" for routes, the gate's name for gates
    std::string method;  // routes
    std::string path;    // routes: exact path, or prefix when `prefix`
    bool prefix = false;
    bool nonGetOnly = false;  // gates
  };
  static Step routeStep(std::string_view name);
  static bool matches(const Step& step, const Request& request);

  std::vector<Step> steps_;
  std::vector<Step> boothSteps_;
  std::map<std::string, RouteHandler, std::less<>> handlers_;
  std::map<std::string, Gate, std::less<>> gates_;
};

}  // namespace pellora::server
