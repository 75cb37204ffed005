// The forwarders pass each kind of option argument (long, object pointer, function pointer,
// curl_off_t) and getinfo's pointer through to the library opened at run time: a file:// transfer
// shows each arriving intact, since a wrongly read argument breaks the transfer or its limits.
#include "curl_loader.h"

#include <string>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include "temp_dir.h"

namespace zoruze {
namespace {

std::size_t append(char* data, std::size_t size, std::size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

struct Transfer {
  CURLcode result = CURLE_OK;
  std::string body;
  curl_off_t downloaded = -1;
};

Transfer fetch(const std::string& url, curl_off_t resume_from) {
  Transfer t;
  CURL* handle = curl_easy_init();
  EXPECT_NE(handle, nullptr);
  if (handle == nullptr) return t;
  EXPECT_EQ(curl_easy_setopt(handle, CURLOPT_URL, url.c_str()), CURLE_OK);
  EXPECT_EQ(curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L), CURLE_OK);
  EXPECT_EQ(curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &append), CURLE_OK);
  EXPECT_EQ(curl_easy_setopt(handle, CURLOPT_WRITEDATA, &t.body), CURLE_OK);
  EXPECT_EQ(curl_easy_setopt(handle, CURLOPT_RESUME_FROM_LARGE, resume_from), CURLE_OK);
  t.result = curl_easy_perform(handle);
  EXPECT_EQ(curl_easy_getinfo(handle, CURLINFO_SIZE_DOWNLOAD_T, &t.downloaded), CURLE_OK);
  curl_easy_cleanup(handle);
  return t;
}

TEST(CurlLoader, ForwardsEveryKindOfArgument) {
  ASSERT_TRUE(curl_loader::wait().ok());
  testing::TempDir dir;
  const std::string text = std::string(1000, 'a') + std::string(2000, 'b');
  dir.write("page.txt", text);
  const std::string url = "file://" + (dir / "page.txt").string();

  Transfer whole = fetch(url, 0);
  EXPECT_EQ(whole.result, CURLE_OK) << curl_easy_strerror(whole.result);
  EXPECT_EQ(whole.body, text);
  EXPECT_EQ(whole.downloaded, 3000);

  // Resuming at 1000 skips exactly the first part: the 64-bit argument arrived as given.
  Transfer rest = fetch(url, 1000);
  EXPECT_EQ(rest.result, CURLE_OK) << curl_easy_strerror(rest.result);
  EXPECT_EQ(rest.body, std::string(2000, 'b'));
  EXPECT_EQ(rest.downloaded, 2000);
}

TEST(CurlLoader, StringListsAndMultiHandles) {
  ASSERT_TRUE(curl_loader::wait().ok());
  curl_slist* list = curl_slist_append(nullptr, "X-One: 1");
  list = curl_slist_append(list, "X-Two: 2");
  ASSERT_NE(list, nullptr);
  ASSERT_NE(list->next, nullptr);
  EXPECT_STREQ(list->next->data, "X-Two: 2");
  curl_slist_free_all(list);

  CURLM* multi = curl_multi_init();
  ASSERT_NE(multi, nullptr);
  EXPECT_EQ(curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, 3L), CURLM_OK);
  int left = -1;
  EXPECT_EQ(curl_multi_info_read(multi, &left), nullptr);
  EXPECT_EQ(left, 0);
  EXPECT_EQ(curl_multi_cleanup(multi), CURLM_OK);
}

}  // namespace
}  // namespace zoruze
