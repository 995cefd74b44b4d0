/*
 * Two ordered tables of strings become steps once, in the constructor, and each request walks
 * those steps from the top. Handlers and gates sit in maps keyed by the same strings, so a route's
 * position comes from the tables and not from the order of the on() calls. In dispatch() a gate
 * throws or lets the walk go on, a matching route with a handler ends it, and a walk that finds no
 * answer ends in a 404.
 */
#include "server/http/api_router.hpp"

#include <stdexcept>

#include "server/http/http_error.hpp"

namespace pellora::server {

namespace {

constexpr const char* kEndpointNotFound = "Endpoint not found.";

// The dispatch order. "|" marks a gate; "[booth]" is the place of the /api/booth family.
constexpr std::string_view kOrder[] = {
    "GET /api/health",
    "|update-restart",
    "|same-origin",
    "GET /api/session",
    "POST /api/booth/registration",
    "POST /api/booth/registration/complete",
    "POST /api/booth/sign-in",
    "POST /api/booth/sign-in/complete",
    "POST /api/personal-pin-login",
    "POST /api/setup",
    "POST /api/login",
    "POST /api/operator-login",
    "POST /api/logout",
    "POST /api/triggers/*",
    "|signed-in",
    "POST /api/lock",
    "GET /api/booth/live-publication",
    "GET /api/state",
    "GET /api/live-preview",
    "GET /api/timeline-youtube/*",
    "POST /api/timeline-music",
    "GET /api/timeline-music/*",
    "GET /api/events",
    "POST /api/live-grid",
    "POST /api/live-control",
    "POST /api/control",
    "PUT /api/show",
    "|administrator",
    "[booth]",
    "PUT /api/operator-access",
    "POST /api/output",
    "GET /api/usb-ports",
    "GET /api/users",
    "|paired-users",
    "POST /api/users",
    "PATCH /api/users/*",
};

// Tried in this order for any method on /api/booth and below, after the administrator gate.
constexpr std::string_view kBoothOrder[] = {
    "POST /api/booth/stop",
    "GET /api/booth/updates",
    "POST /api/booth/updates/check",
    "POST /api/booth/updates/download",
    "POST /api/booth/updates/install",
    "GET /api/booth",
    "GET /api/booth/backup",
    "POST /api/booth/restore",
    "POST /api/booth/pair",
    "DELETE /api/booth/pair",
    "POST /api/booth/sync-users",
    "GET /api/booth/catalog",
    "POST /api/booth/load",
};

// The slash in the prefix keeps neighbours out: "/api/booth/pair" is in the family, "/api/boothx"
// is not.
bool isBoothFamilyPath(std::string_view path) {
  return path == "/api/booth" || path.starts_with("/api/booth/");
}

}  // namespace

ApiRouter::Step ApiRouter::routeStep(std::string_view name) {
  Step step;
  step.kind = Step::Kind::route;
  step.name = std::string(name);
  auto space = name.find(' ');
  step.method = std::string(name.substr(0, space));
  std::string_view path = name.substr(space + 1);
  if (path.ends_with("*")) {
    step.prefix = true;
    // Only the star goes; the slash stays, so "/api/users/7" matches and "/api/users" does not.
    path.remove_suffix(1);
  }
  step.path = std::string(path);
  return step;
}

ApiRouter::ApiRouter() {
  for (std::string_view entry : kOrder) {
    if (entry.starts_with("|")) {
      Step step;
      step.kind = Step::Kind::gate;
      step.name = std::string(entry.substr(1));
      step.nonGetOnly = step.name == kGateUpdateRestart || step.name == kGateSameOrigin;
      steps_.push_back(step);
    } else if (entry == "[booth]") {
      // Just a marker: the family's routes live in boothSteps_ and are tried when the walk reaches
      // this place.
      Step step;
      step.kind = Step::Kind::boothFamily;
      step.name = "booth";
      steps_.push_back(step);
    } else {
      steps_.push_back(routeStep(entry));
    }
  }
  for (std::string_view entry : kBoothOrder) {
    boothSteps_.push_back(routeStep(entry));
  }
}

void ApiRouter::on(std::string_view route, RouteHandler handler) {
  bool known = false;
  for (const auto* list : {&steps_, &boothSteps_}) {
    for (const auto& step : *list) {
      known = known || (step.kind == Step::Kind::route && step.name == route);
    }
  }
  if (!known) {
    throw std::logic_error("no place in the API order for " + std::string(route));
  }
  handlers_[std::string(route)] = std::move(handler);
}

void ApiRouter::gate(std::string_view name, Gate gate) {
  bool known = false;
  for (const auto& step : steps_) {
    known = known || (step.kind == Step::Kind::gate && step.name == name);
  }
  if (!known) {
    throw std::logic_error("no gate named " + std::string(name));
  }
  gates_[std::string(name)] = std::move(gate);
}

// A request with an unusable target has an empty path. It matches no route, since the paths in the
// tables begin with "/", but it still meets the gates.
bool ApiRouter::matches(const Step& step, const Request& request) {
  if (request.method() != step.method) {
    return false;
  }
  return step.prefix ? request.path().starts_with(step.path) : request.path() == step.path;
}

asio::awaitable<Reply> ApiRouter::dispatch(Request& request) const {
  for (const auto& step : steps_) {
    switch (step.kind) {
      case Step::Kind::gate: {
        // Only the exact method "GET" is let past here, so a HEAD request meets these gates too.
        if (step.nonGetOnly && request.method() == "GET") {
          break;
        }
        auto gate = gates_.find(step.name);
        // A missing gate fails the request; skipping it would open the routes below it.
        if (gate == gates_.end()) {
          throw std::logic_error("the " + step.name + " gate is not installed");
        }
        gate->second(request);
        break;
      }
      case Step::Kind::route: {
        if (!matches(step, request)) {
          break;
        }
        auto handler = handlers_.find(step.name);
        if (handler != handlers_.end()) {
          co_return co_await handler->second(request);
        }
        // Leaves the switch, not the loop: without a handler, "POST /api/login" still meets the
        // signed-in gate before any 404.
        break;
      }
      case Step::Kind::boothFamily: {
        if (!isBoothFamilyPath(request.path())) {
          break;
        }
        for (const auto& boothStep : boothSteps_) {
          if (!matches(boothStep, request)) {
            continue;
          }
          auto handler = handlers_.find(boothStep.name);
          if (handler != handlers_.end()) {
            co_return co_await handler->second(request);
          }
        }
        // The family ends here, so a booth path without an answer never reaches the steps below
        // the marker.
        throw HttpError(404, kEndpointNotFound);
      }
    }
  }
  throw HttpError(404, kEndpointNotFound);
}

// Booth routes are listed at the marker's place, and routes without a handler are included.
std::vector<std::string> ApiRouter::routeNames() const {
  std::vector<std::string> names;
  for (const auto& step : steps_) {
    if (step.kind == Step::Kind::route) {
      names.push_back(step.name);
    } else if (step.kind == Step::Kind::boothFamily) {
      for (const auto& boothStep : boothSteps_) {
        names.push_back(boothStep.name);
      }
    }
  }
  return names;
}

}  // namespace pellora::server
