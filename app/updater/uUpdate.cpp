// The program's updater: DoUpdate reads the update descriptor and, for now,
// does nothing with it. The descriptor is lines of "key=value" ("version=0.1");
// only this library reads it.
//
// DoUpdate returns at once: the request runs on a thread of the library's own,
// so that no caller waits on the network. CancelUpdate, called as the program
// ends, stops that request (libcurl's wait is woken; WinINet's handles are
// closed) and waits briefly for the thread. Once a thread has been started the
// library stays loaded for the rest of the process, so that a thread that
// outlives the wait never runs code that has gone.
#ifdef _WIN32
#include <windows.h>
#include <wininet.h>
#else
#include <curl/curl.h>
#include <dlfcn.h>
#endif

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#ifdef _WIN32
#define VELMORA_UPDATER_EXPORT extern "C" __declspec(dllexport)
#else
#define VELMORA_UPDATER_EXPORT extern "C" __attribute__((visibility("default")))
#endif

VELMORA_UPDATER_EXPORT void DoUpdate(std::uintptr_t owner, const char* url);

namespace {

// A descriptor is a few lines; a large answer is not one.
constexpr std::size_t DescriptorLimit = 64 * 1024;
// How long CancelUpdate waits for the thread to see that it is to stop.
constexpr auto StopWait = std::chrono::seconds(1);

// What the caller's thread and the update thread share. Never destroyed: a
// thread still running at exit must not find it gone.
struct TUpdateState {
    std::mutex Lock;
    std::condition_variable Ended;
    std::thread Worker;
    bool Running = false;
    bool Stop = false;
#ifndef _WIN32
    CURLM* Multi = nullptr; // woken by CancelUpdate while the thread waits in it
#endif
};

TUpdateState& State() {
    static TUpdateState* state = new TUpdateState;
    return *state;
}

// Keeps the library loaded until the process ends.
void PinLibrary() {
#ifdef _WIN32
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCWSTR>(&DoUpdate), &self);
#else
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&DoUpdate), &info) && info.dli_fname)
        dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
#endif
}

#ifdef _WIN32
// The blocking WinINet calls run on a reader of their own; the update thread
// waits for it or for CancelUpdate. Closing the handles ends the reader's
// wait on Windows; Wine's WinINet makes the close itself wait for the call,
// so the handles are closed on a thread of their own and the reader may end
// only at its time-out, touching nothing but what it shares (TRead).
struct TRead {
    std::mutex Lock;
    std::condition_variable Changed;
    bool Done = false;
    bool Abort = false;
    HINTERNET Session = nullptr; // closed by whoever takes it
    HINTERNET Request = nullptr;
    std::string Body;
};

void CloseHandles(HINTERNET request, HINTERNET session) {
    if (request)
        InternetCloseHandle(request);
    if (session)
        InternetCloseHandle(session);
}

void ReadDescriptor(const std::shared_ptr<TRead>& t, const std::string& url) {
    std::string body;
    HINTERNET session = InternetOpenA("Velmora", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (session) {
        DWORD connectMs = 3000, receiveMs = 5000;
        InternetSetOptionA(session, INTERNET_OPTION_CONNECT_TIMEOUT, &connectMs, sizeof connectMs);
        InternetSetOptionA(session, INTERNET_OPTION_RECEIVE_TIMEOUT, &receiveMs, sizeof receiveMs);
        bool go = false;
        {
            std::lock_guard<std::mutex> lock(t->Lock);
            go = !t->Abort;
            if (go)
                t->Session = session;
        }
        if (!go) {
            InternetCloseHandle(session);
        } else {
            HINTERNET request = InternetOpenUrlA(
                session, url.c_str(), nullptr, 0,
                INTERNET_FLAG_NO_UI | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_RELOAD, 0);
            bool keep = false;
            {
                // A session closed under the call took what it opened along.
                std::lock_guard<std::mutex> lock(t->Lock);
                keep = request && t->Session && !t->Abort;
                if (keep)
                    t->Request = request;
            }
            if (keep) {
                char buffer[4096];
                DWORD got = 0;
                while (InternetReadFile(request, buffer, sizeof buffer, &got) && got > 0) {
                    if (body.size() + got > DescriptorLimit) {
                        body.clear();
                        break;
                    }
                    body.append(buffer, got);
                    std::lock_guard<std::mutex> lock(t->Lock);
                    if (t->Abort)
                        break;
                }
            }
        }
    }
    HINTERNET ownRequest = nullptr, ownSession = nullptr;
    {
        std::lock_guard<std::mutex> lock(t->Lock);
        ownRequest = std::exchange(t->Request, nullptr);
        ownSession = std::exchange(t->Session, nullptr);
        t->Body = std::move(body);
        t->Done = true;
        t->Changed.notify_all();
    }
    CloseHandles(ownRequest, ownSession);
}

std::shared_ptr<TRead>& CurrentRead() {
    static std::shared_ptr<TRead>* current = new std::shared_ptr<TRead>;
    return *current; // guarded by State().Lock
}

std::string Fetch(const std::string& url) {
    auto t = std::make_shared<TRead>();
    {
        std::lock_guard<std::mutex> lock(State().Lock);
        if (State().Stop)
            return {};
        CurrentRead() = t;
    }
    try {
        std::thread(ReadDescriptor, t, url).detach();
    } catch (...) {
        return {};
    }
    std::unique_lock<std::mutex> lock(t->Lock);
    t->Changed.wait(lock, [&] { return t->Done || t->Abort; });
    return t->Done ? t->Body : std::string();
}

// Under State().Lock.
void AbortTransfer() {
    std::shared_ptr<TRead> t = std::exchange(CurrentRead(), nullptr);
    if (!t)
        return;
    HINTERNET request = nullptr, session = nullptr;
    {
        std::lock_guard<std::mutex> lock(t->Lock);
        t->Abort = true;
        request = std::exchange(t->Request, nullptr);
        session = std::exchange(t->Session, nullptr);
        t->Changed.notify_all();
    }
    if (request || session) {
        try {
            std::thread(CloseHandles, request, session).detach();
        } catch (...) {
        }
    }
}
#else
bool Stopping() {
    std::lock_guard<std::mutex> lock(State().Lock);
    return State().Stop;
}

std::size_t Collect(char* data, std::size_t size, std::size_t count, void* user) {
    auto* body = static_cast<std::string*>(user);
    if (body->size() + size * count > DescriptorLimit)
        return 0;
    body->append(data, size * count);
    return size * count;
}

std::string Fetch(const std::string& url) {
    std::string body;
    CURL* curl = curl_easy_init();
    if (!curl)
        return body;
    CURLM* multi = curl_multi_init();
    if (!multi) {
        curl_easy_cleanup(curl);
        return body;
    }
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 3000L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 5000L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_multi_add_handle(multi, curl);
    {
        std::lock_guard<std::mutex> lock(State().Lock);
        State().Multi = multi;
    }
    // The multi interface waits where CancelUpdate can wake it at once.
    int running = 1;
    while (running > 0 && !Stopping()) {
        if (curl_multi_perform(multi, &running) != CURLM_OK || running == 0)
            break;
        if (curl_multi_poll(multi, nullptr, 0, 1000, nullptr) != CURLM_OK)
            break;
    }
    {
        std::lock_guard<std::mutex> lock(State().Lock);
        State().Multi = nullptr;
    }
    curl_multi_remove_handle(multi, curl);
    curl_easy_cleanup(curl);
    curl_multi_cleanup(multi);
    return body;
}

// Under State().Lock.
void AbortTransfer() {
    if (State().Multi)
        curl_multi_wakeup(State().Multi);
}
#endif

void Run(std::string url) {
    Fetch(url);
    std::lock_guard<std::mutex> lock(State().Lock);
    State().Running = false;
    State().Ended.notify_all();
}

} // namespace

// Starts reading the descriptor on the library's own thread and returns. A
// call while an earlier one still runs does nothing.
VELMORA_UPDATER_EXPORT void DoUpdate(std::uintptr_t /*owner*/, const char* url) {
    if (!url || !*url)
        return;
    TUpdateState& state = State();
    std::unique_lock<std::mutex> lock(state.Lock);
    if (state.Running)
        return;
    if (state.Worker.joinable())
        state.Worker.join(); // ended already
    PinLibrary();
    state.Stop = false;
    state.Running = true;
    try {
        state.Worker = std::thread(Run, std::string(url));
    } catch (...) {
        state.Running = false; // no thread: no update this time
    }
}

// Stops the update that runs, if any, and waits a moment for its thread.
// Returns 1 when no thread of the updater runs any more, 0 when one was left
// to end by itself (it touches nothing of the caller's).
VELMORA_UPDATER_EXPORT int CancelUpdate() {
    TUpdateState& state = State();
    std::unique_lock<std::mutex> lock(state.Lock);
    state.Stop = true;
    AbortTransfer();
    const bool ended = state.Ended.wait_for(lock, StopWait, [&] { return !state.Running; });
    if (!state.Worker.joinable())
        return 1;
    if (ended) {
        std::thread worker = std::move(state.Worker);
        lock.unlock();
        worker.join();
        return 1;
    }
    state.Worker.detach();
    return 0;
}

// Whether an update's thread runs.
VELMORA_UPDATER_EXPORT int UpdateRunning() {
    std::lock_guard<std::mutex> lock(State().Lock);
    return State().Running ? 1 : 0;
}
