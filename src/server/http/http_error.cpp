#include "server/http/http_error.hpp"

#include <ostream>

#include "common/storage_failure.hpp"

namespace pellora {

int statusOf(UserError::Kind kind) {
  switch (kind) {
    case UserError::Kind::conflict:
      return 409;
    case UserError::Kind::unavailable:
      return 503;
    case UserError::Kind::invalid:
      break;
  }
  return 400;
}

HttpError toHttpError(std::exception_ptr failure, std::ostream& log) {
  try {
    std::rethrow_exception(failure);
  } catch (const HttpError& error) {
    return error;
  } catch (const UserError& error) {
    return HttpError(statusOf(error.kind()), error.what());
  } catch (const state::StorageFailure& failure) {
    // A full disk or a folder that cannot be written is something the user can mend, so the reply
    // says which instead of the generic sentence; the file and the system's text go to the log.
    log << failure.what() << std::endl;
    return HttpError(500, failure.sentence());
  } catch (const std::exception& error) {
    log << error.what() << std::endl;
  } catch (...) {
    log << "unknown failure" << std::endl;
  }
  return HttpError(500, kGenericFailure);
}

json::Value errorBody(const HttpError& error) {
  json::Object body;
  body["error"] = error.what();
  return body;
}

}  // namespace pellora
