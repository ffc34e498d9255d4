// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/site_probe.h"

#include <curl/curl.h>

#include <memory>

namespace quorbel {

bool SiteAnswers(const std::string& hostPort, long timeoutMs) {
    // Owns the easy handle so that every return path releases it; a handle that cannot be created
    // counts as a site that does not answer.
    const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), &curl_easy_cleanup);
    if (!easy) {
        return false;
    }
    const std::string url = "http://" + hostPort + "/";
    curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
    // CONNECT_ONLY makes curl_easy_perform stop once the TCP connection is open, so no request is
    // sent and CURLE_OK means only that the connection opened within the timeout.
    curl_easy_setopt(easy.get(), CURLOPT_CONNECT_ONLY, 1L);
    curl_easy_setopt(easy.get(), CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    curl_easy_setopt(easy.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy.get(), CURLOPT_PROTOCOLS_STR, "http");
    return curl_easy_perform(easy.get()) == CURLE_OK;
}

}  // namespace quorbel
