/*
 * Sorts a captured exception by type into an HttpError, which errorBody can turn into JSON.
 */
#include "common/errors.hpp"

#include <ostream>

namespace pellora {

HttpError toHttpError(std::exception_ptr failure, std::ostream& log) {
  try {
    // The pointer must not be null: rethrowing a null exception_ptr is undefined.
    std::rethrow_exception(failure);
  } catch (const HttpError& error) {
    return error;
  } catch (const std::exception& error) {
    // A plain UserError also lands here.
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
