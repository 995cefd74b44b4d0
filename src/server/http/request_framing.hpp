// Where a request's body ends. Request smuggling starts where two parties read that end differently,
// so the server refuses every head whose framing is not the one plain reading of it.
#pragma once

#include <boost/beast/http/message.hpp>

namespace pellora::server {

// At most one Host (and exactly one from HTTP/1.1 on, which requires it), and at most one
// Transfer-Encoding, which must be "chunked" (the one coding this server decodes).
bool acceptableFraming(const boost::beast::http::request_header<>& head);

}  // namespace pellora::server
