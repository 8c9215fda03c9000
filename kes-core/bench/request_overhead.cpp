// What the client adds on top of libcurl: 2,000 small JSON requests through
// Client::request_json (the request proxy's call) on 4 threads against a TLS server on loopback, compared in
// the same run with the same requests through one bare reused libcurl handle
// per thread. The ratio compares the CPU time of the requesting threads, which
// is where the client's own work shows and which other load on the machine
// does not blur (wall times are printed to standard error as well). Also
// counts the TLS connections the client's server accepted, which shows
// whether the shared pool reuses them.

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <mutex>
#include <thread>
#include <time.h>
#include <vector>

#include "kes/client.h"
#include "tls_test_server.h"

namespace {

constexpr int thread_count = 4;
constexpr int request_count = 2000;
constexpr int rounds = 15;
constexpr const char* app_origin = "https://app.kestrum.test";
constexpr const char* token = "ks_bench_token_0123456789abcdef";
constexpr const char* answer = R"({"id":"6f1c2a9e-1b7d-4c3e-9a51-0c2f8d7e4b10","name":"Acme","rate":12000,"active":true})";

using Clock = std::chrono::steady_clock;

void serve_ping(kes::testing::TlsTestServer& server) {
    server.http().Get("/api/v1/ping", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(answer, "application/json");
    });
    server.start();
}

struct Timing {
    double wall = 0;  // seconds for the whole round
    double cpu = 0;   // seconds of CPU used by the requesting threads together
};

double thread_cpu_seconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Runs `work()` on every thread.
template <class Work>
Timing timed(Work work) {
    Timing timing;
    std::mutex mutex;
    auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < thread_count; ++t) {
        threads.emplace_back([&] {
            double cpu_start = thread_cpu_seconds();
            work();
            double used = thread_cpu_seconds() - cpu_start;
            std::lock_guard lock(mutex);
            timing.cpu += used;
        });
    }
    for (auto& t : threads) t.join();
    timing.wall = std::chrono::duration<double>(Clock::now() - start).count();
    return timing;
}

std::size_t ignore_body(char*, std::size_t size, std::size_t count, void* sink) {
    static_cast<std::string*>(sink)->append(size * count, ' ');
    return size * count;
}

Timing bare_round(const std::string& url, const std::string& ca_file, std::atomic<int>& failures) {
    return timed([&] {
        CURL* handle = curl_easy_init();
        curl_slist* headers = nullptr;
        headers = curl_slist_append(headers, (std::string("Origin: ") + app_origin).c_str());
        headers = curl_slist_append(headers, (std::string("Authorization: Bearer ") + token).c_str());
        std::string body;
        curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(handle, CURLOPT_USERAGENT, "Kestrum/0.1 native");
        curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, 25000L);
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(handle, CURLOPT_CAINFO, ca_file.c_str());
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &ignore_body);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
        for (int i = 0; i < request_count / thread_count; ++i) {
            body.clear();
            long status = 0;
            if (curl_easy_perform(handle) != CURLE_OK ||
                curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status != 200)
                ++failures;
        }
        curl_slist_free_all(headers);
        curl_easy_cleanup(handle);
    });
}

Timing client_round(const kes::Client& client, std::atomic<int>& failures) {
    return timed([&] {
        kes::Client copy = client;  // as each command does
        for (int i = 0; i < request_count / thread_count; ++i)
            if (!copy.request_json("GET", "/api/v1/ping")) ++failures;
    });
}

double median(std::vector<double> values) {
    std::ranges::sort(values);
    return values[values.size() / 2];
}

}  // namespace

int main() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kes-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return 1;
    const std::filesystem::path folder = pattern;
    ::unsetenv("KESTRUM_TOKEN");
    curl_global_init(CURL_GLOBAL_DEFAULT);

    int status = 0;
    std::filesystem::create_directories(folder / "client");
    std::filesystem::create_directories(folder / "bare");
    {
        // One server per side, so each side's connections are counted apart.
        kes::testing::TlsTestServer client_server(folder / "client");
        kes::testing::TlsTestServer bare_server(folder / "bare");
        serve_ping(client_server);
        serve_ping(bare_server);

        kes::ClientOptions options;
        options.keychain = std::make_shared<kes::MemoryKeychain>();
        options.allow_loopback_http = false;
        options.extra_ca_file = client_server.ca_file().string();
        auto client = kes::Client::create(client_server.url(), app_origin, options);
        if (!client || !client->save_token(token)) {
            std::fprintf(stderr, "cannot set up the client\n");
            return 1;
        }

        std::atomic<int> failures = 0;
        const std::string bare_url = bare_server.url() + "/api/v1/ping";
        const std::string bare_ca = bare_server.ca_file().string();
        // Warm-up rounds open the connections and fill the caches.
        client_round(*client, failures);
        bare_round(bare_url, bare_ca, failures);

        std::vector<double> client_cpu, bare_cpu, client_wall, bare_wall;
        for (int round = 0; round < rounds; ++round) {
            // Alternate which side goes first so drift in the machine's load cancels.
            Timing bare, ours;
            if (round % 2 == 0) {
                bare = bare_round(bare_url, bare_ca, failures);
                ours = client_round(*client, failures);
            } else {
                ours = client_round(*client, failures);
                bare = bare_round(bare_url, bare_ca, failures);
            }
            bare_cpu.push_back(bare.cpu);
            bare_wall.push_back(bare.wall);
            client_cpu.push_back(ours.cpu);
            client_wall.push_back(ours.wall);
        }
        if (failures != 0) {
            std::fprintf(stderr, "%d requests failed\n", failures.load());
            status = 1;
        }
        auto per_request = [](double seconds) { return seconds / request_count * 1e6; };
        std::fprintf(stderr,
                     "CPU per request: client %.1f us, bare libcurl %.1f us; wall per request: client %.1f us, "
                     "bare libcurl %.1f us (wall ratio %.3f; medians of %d rounds)\n",
                     per_request(median(client_cpu)), per_request(median(bare_cpu)),
                     per_request(median(client_wall)), per_request(median(bare_wall)),
                     median(client_wall) / median(bare_wall), rounds);
        std::printf("bench request-overhead-ratio: %.3f ratio\n", median(client_cpu) / median(bare_cpu));
        std::printf("bench request-connections: %zu connections\n", client_server.connections());
    }
    std::filesystem::remove_all(folder);
    curl_global_cleanup();
    return status;
}
