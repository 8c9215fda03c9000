// SMTP through libcurl. Off loopback the connection must be encrypted
// (smtps://, or STARTTLS demanded), so passwords and sign-in links never
// cross a network in the clear; certificates are checked.

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>

#include "app/options.h"
#include "mail/mailer.h"
#include "util/crypto.h"

namespace kes::server::mail {
namespace {

// The payload and how much of it libcurl has already taken; `offset` never passes `data.size()`.
struct Upload {
    std::string data;
    std::size_t offset = 0;
};

// libcurl calls this repeatedly until it returns 0, which marks the end of the upload. With 100
// bytes to send and room for 64, the calls return 64, 36 and 0.
std::size_t read_upload(char* buffer, std::size_t size, std::size_t count, void* user) {
    auto* upload = static_cast<Upload*>(user);
    const std::size_t n = std::min(size * count, upload->data.size() - upload->offset);
    std::memcpy(buffer, upload->data.data() + upload->offset, n);
    upload->offset += n;
    return n;
}

// The names come from fixed tables because strftime would follow the locale. The fields are in
// UTC, which makes the literal +0000 right: time 0 gives "Thu, 01 Jan 1970 00:00:00 +0000".
std::string rfc5322_date(std::time_t now) {
    std::tm parts{};
    gmtime_r(&now, &parts);
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char out[64];
    std::snprintf(out, sizeof out, "%s, %02d %s %04d %02d:%02d:%02d +0000", kDays[parts.tm_wday], parts.tm_mday,
                  kMonths[parts.tm_mon], parts.tm_year + 1900, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return out;
}

// A URL that can't be parsed counts as not loopback, so doubt leads to encryption being demanded.
// The host string belongs to libcurl's allocator, hence the copy before curl_free.
bool loopback_url(const std::string& url) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return false;
    char* host = nullptr;
    if (curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK) return false;
    const std::string name(host);
    curl_free(host);
    return is_loopback_host(name);
}

}  // namespace

kes::Result<void> send_smtp(const SmtpSettings& settings, const MailMessage& message) {
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) return kes::fail("The mail could not be sent.");
    // Must outlive curl_easy_perform, since libcurl keeps only the pointer given as READDATA. Each
    // call makes a new message id, so sending the same message twice yields two ids.
    Upload upload{smtp_payload(settings.from, message, rfc5322_date(std::time(nullptr)),
                               "<" + new_uuid() + "@kestrum>"),
                  0};
    // libcurl copies the string into the list node, so the temporary is fine, but the list itself
    // is not copied by CURLOPT_MAIL_RCPT and has to live until the transfer ends.
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> recipients(
        curl_slist_append(nullptr, ("<" + message.to + ">").c_str()), curl_slist_free_all);
    const std::string from = "<" + settings.from + ">";
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, settings.url.c_str());
    // A URL with any other scheme makes the transfer fail instead of being fetched.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients.get());
    curl_easy_setopt(c, CURLOPT_READFUNCTION, read_upload);
    curl_easy_setopt(c, CURLOPT_READDATA, &upload);
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(upload.data.size()));
    curl_easy_setopt(c, CURLOPT_TIMEOUT, settings.timeout_seconds);
    // Keeps libcurl from using signals for timeouts, which isn't safe in a process with several
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    if (!loopback_url(settings.url)) curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    // With no user name, no login is set up and the password is ignored.
    if (!settings.username.empty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, settings.username.c_str());
        curl_easy_setopt(c, CURLOPT_PASSWORD, settings.password.c_str());
    }
    const CURLcode rc = curl_easy_perform(c);
    if (rc != CURLE_OK) return kes::fail(std::string("The mail could not be sent: ") + curl_easy_strerror(rc) + ".");
    return {};
}

}  // namespace kes::server::mail
