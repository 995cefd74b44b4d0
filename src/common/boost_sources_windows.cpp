// No compiled Boost libraries exist for the Windows target: Boost.JSON and Boost.URL are built here,
// once, from their headers.
#include <boost/json/src.hpp>
#include <boost/url/src.hpp>
