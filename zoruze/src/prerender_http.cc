// The HTTP side of prerender: page URLs, status texts and the one curl handle that fetches every
// page. Reusing the easy handle keeps its connection to the server open between pages.
#include <curl/curl.h>

#include <cstdio>
#include <utility>

#include "prerender.h"

namespace zoruze::prerender {

namespace {

// True for bytes that cannot stand in a URL path as they are; '/' and the other printable ASCII
// bytes not listed pass through, so a route's slashes stay separators.
bool needs_encoding(unsigned char c) {
  // One range test covers space, every control byte below it, DEL and every byte at or above 0x80.
  if (c <= 0x20 || c >= 0x7f) return true;
  switch (c) {
    case '"': case '#': case '%': case '<': case '>': case '?': case '\\':
    case '^': case '`': case '{': case '|': case '}':
      return true;
    default:
      return false;
  }
}

// The write callback for each chunk of body; user is the std::string set through CURLOPT_WRITEDATA
// in get, and returning the full size*count tells curl every byte was taken, as any other count
// makes it abort the transfer.
std::size_t append_body(char* data, std::size_t size, std::size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

}  // namespace

std::string page_url(std::uint16_t port, std::string_view route) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string url = "http://127.0.0.1:" + std::to_string(port);
  for (char ch : route) {
    auto c = static_cast<unsigned char>(ch);
    if (needs_encoding(c)) {
      url.push_back('%');
      url.push_back(hex[c >> 4]);
      url.push_back(hex[c & 0xf]);
    } else {
      url.push_back(ch);
    }
  }
  return url;
}

std::string_view reason_phrase(long status) {
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 102: return "Processing";
    case 103: return "Early Hints";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 208: return "Already Reported";
    case 226: return "IM Used";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 425: return "Too Early";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    default: return "";
  }
}

std::string status_text(long status) {
  std::string out = std::to_string(status);
  std::string_view phrase = reason_phrase(status);
  // An unlisted code such as 299 yields just "299"; 404 yields "404 Not Found".
  if (!phrase.empty()) out.append(" ").append(phrase);
  return out;
}

// Lives on the heap behind impl_, so error_buffer keeps its address when a PageClient is moved;
// curl writes to that address for as long as the handle exists.
struct PageClient::Impl {
  CURL* handle = nullptr;
  char error_buffer[CURL_ERROR_SIZE] = {};
  ~Impl() {
    if (handle != nullptr) curl_easy_cleanup(handle);
  }
};

PageClient::PageClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
PageClient::PageClient(PageClient&&) noexcept = default;
PageClient& PageClient::operator=(PageClient&&) noexcept = default;
PageClient::~PageClient() = default;

Result<PageClient> PageClient::make() {
  auto impl = std::make_unique<Impl>();
  impl->handle = curl_easy_init();
  // The Impl is dropped here with a null handle, which its destructor skips.
  if (impl->handle == nullptr) return Error("curl_easy_init failed");
  CURL* h = impl->handle;
  // Options set here persist on the handle for every later get; "*" skips proxies for all hosts,
  // so proxy variables in the environment never reroute the requests to 127.0.0.1.
  curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  // Keeps curl from using signals, as get runs on pool threads rather than the one that made the
  // client.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, impl->error_buffer);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, append_body);
  return PageClient(std::move(impl));
}

Result<Page> PageClient::get(const std::string& url) {
  CURL* h = impl_->handle;
  Page page;
  // Cleared so a message left by an earlier page is not attached to this one's error.
  impl_->error_buffer[0] = '\0';
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  // Points the write callback at this call's local body; it is cleared right after the transfer so
  // the handle never keeps a pointer to a Page that no longer exists.
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &page.body);
  CURLcode code = curl_easy_perform(h);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, nullptr);
  if (code != CURLE_OK) {
    std::string message = curl_easy_strerror(code);
    if (impl_->error_buffer[0] != '\0') message += std::string(" (") + impl_->error_buffer + ")";
    return Error(message);
  }
  // With redirects followed, this is the code of the last response.
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &page.status);
  return page;
}

}  // namespace zoruze::prerender
