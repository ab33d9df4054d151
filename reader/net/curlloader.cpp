// The libcurl calls of the HTTP client, with the library loaded at the first of them.
//
// libcurl and the libraries it needs (TLS, Kerberos, LDAP, SSH, HTTP/2, ...) are some
// thirty shared objects; mapping and relocating them at every start took about 10 ms,
// most of what the reader lost against a bare Qt window before its main form showed,
// and only a download needs them. So the program is not linked with libcurl: these
// functions stand in for the ones the client calls, load the library once when the
// first is called and pass each call on. A libcurl call that the client starts to use
// needs its stand-in here, or the program does not link.
//
// The client starts libcurl (curl_global_init) when it is made, with the feed-choice
// form at start-up: that call only notes its flags, and the library is started with
// them right after it is loaded, before any other call reaches it. When the library
// cannot be loaded or started, the calls fail as libcurl's own do when it cannot
// start: the handles are null and the client reports that the network library could
// not be started.

#include <atomic>
#include <cstdarg>
#include <dlfcn.h>

#include <curl/curl.h>

namespace {

constexpr const char* kLibrary = "libcurl.so.4";

// The flags of curl_global_init until the library is loaded; kNoInit when not called.
constexpr long kNoInit = -1;
std::atomic<long> pendingInitFlags { kNoInit };
std::atomic<bool> loadStarted { false };

struct Curl {
    decltype(&curl_global_init) globalInit = nullptr;
    decltype(&curl_easy_init) easyInit = nullptr;
    decltype(&curl_easy_cleanup) easyCleanup = nullptr;
    decltype(&curl_easy_setopt) easySetopt = nullptr;
    decltype(&curl_easy_getinfo) easyGetinfo = nullptr;
    decltype(&curl_easy_strerror) easyStrerror = nullptr;
    decltype(&curl_multi_init) multiInit = nullptr;
    decltype(&curl_multi_cleanup) multiCleanup = nullptr;
    decltype(&curl_multi_setopt) multiSetopt = nullptr;
    decltype(&curl_multi_add_handle) multiAddHandle = nullptr;
    decltype(&curl_multi_remove_handle) multiRemoveHandle = nullptr;
    decltype(&curl_multi_socket_action) multiSocketAction = nullptr;
    decltype(&curl_multi_info_read) multiInfoRead = nullptr;
    decltype(&curl_slist_append) slistAppend = nullptr;
    decltype(&curl_slist_free_all) slistFreeAll = nullptr;
    bool loaded = false;
};

template <class Function> bool Resolve(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

Curl Load()
{
    loadStarted.store(true);
    Curl curl;
    // Kept for the life of the process, as a linked library would be.
    void* library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return curl;
    curl.loaded = Resolve(library, "curl_global_init", curl.globalInit)
        && Resolve(library, "curl_easy_init", curl.easyInit)
        && Resolve(library, "curl_easy_cleanup", curl.easyCleanup)
        && Resolve(library, "curl_easy_setopt", curl.easySetopt)
        && Resolve(library, "curl_easy_getinfo", curl.easyGetinfo)
        && Resolve(library, "curl_easy_strerror", curl.easyStrerror)
        && Resolve(library, "curl_multi_init", curl.multiInit)
        && Resolve(library, "curl_multi_cleanup", curl.multiCleanup)
        && Resolve(library, "curl_multi_setopt", curl.multiSetopt)
        && Resolve(library, "curl_multi_add_handle", curl.multiAddHandle)
        && Resolve(library, "curl_multi_remove_handle", curl.multiRemoveHandle)
        && Resolve(library, "curl_multi_socket_action", curl.multiSocketAction)
        && Resolve(library, "curl_multi_info_read", curl.multiInfoRead)
        && Resolve(library, "curl_slist_append", curl.slistAppend)
        && Resolve(library, "curl_slist_free_all", curl.slistFreeAll);
    if (curl.loaded) {
        const long flags = pendingInitFlags.load();
        if (flags != kNoInit && curl.globalInit(flags) != CURLE_OK)
            curl.loaded = false;
    }
    return curl;
}

const Curl& Library()
{
    static const Curl curl = Load();
    return curl;
}

// Passes an option on with its argument, read by the type that the option's number
// gives (libcurl reads it the same way): a long, an object or function pointer, or a
// curl_off_t. va_start and va_end stay with the caller, as they must.
template <class Setopt, class Handle, class Option>
auto PassOption(Setopt setopt, Handle handle, Option option, va_list arguments)
{
    if (option < CURLOPTTYPE_OBJECTPOINT)
        return setopt(handle, option, va_arg(arguments, long));
    if (option >= CURLOPTTYPE_OFF_T && option < CURLOPTTYPE_BLOB)
        return setopt(handle, option, va_arg(arguments, curl_off_t));
    return setopt(handle, option, va_arg(arguments, void*));
}

} // namespace

// The names in parentheses, as curl.h defines the variadic ones as macros too.
extern "C" {

// Noted for the load; once the library is loaded, passed on.
CURLcode(curl_global_init)(long flags)
{
    if (!loadStarted.load()) {
        pendingInitFlags.store(flags);
        return CURLE_OK;
    }
    const Curl& curl = Library();
    return curl.loaded ? curl.globalInit(flags) : CURLE_FAILED_INIT;
}

CURL*(curl_easy_init)()
{
    const Curl& curl = Library();
    return curl.loaded ? curl.easyInit() : nullptr;
}

void(curl_easy_cleanup)(CURL* easy)
{
    if (easy)
        Library().easyCleanup(easy);
}

CURLcode(curl_easy_setopt)(CURL* easy, CURLoption option, ...)
{
    va_list arguments;
    va_start(arguments, option);
    const CURLcode result = PassOption(Library().easySetopt, easy, option, arguments);
    va_end(arguments);
    return result;
}

CURLcode(curl_easy_getinfo)(CURL* easy, CURLINFO info, ...)
{
    va_list arguments;
    va_start(arguments, info);
    void* target = va_arg(arguments, void*);
    va_end(arguments);
    return Library().easyGetinfo(easy, info, target);
}

const char*(curl_easy_strerror)(CURLcode code)
{
    const Curl& curl = Library();
    return curl.loaded ? curl.easyStrerror(code) : "The network library could not be loaded";
}

CURLM*(curl_multi_init)()
{
    const Curl& curl = Library();
    return curl.loaded ? curl.multiInit() : nullptr;
}

CURLMcode(curl_multi_cleanup)(CURLM* multi)
{
    return multi ? Library().multiCleanup(multi) : CURLM_BAD_HANDLE;
}

CURLMcode(curl_multi_setopt)(CURLM* multi, CURLMoption option, ...)
{
    va_list arguments;
    va_start(arguments, option);
    const CURLMcode result = PassOption(Library().multiSetopt, multi, option, arguments);
    va_end(arguments);
    return result;
}

CURLMcode(curl_multi_add_handle)(CURLM* multi, CURL* easy)
{
    return Library().multiAddHandle(multi, easy);
}

CURLMcode(curl_multi_remove_handle)(CURLM* multi, CURL* easy)
{
    return Library().multiRemoveHandle(multi, easy);
}

CURLMcode(curl_multi_socket_action)(CURLM* multi, curl_socket_t socket, int mask, int* running)
{
    return Library().multiSocketAction(multi, socket, mask, running);
}

CURLMsg*(curl_multi_info_read)(CURLM* multi, int* left)
{
    return Library().multiInfoRead(multi, left);
}

curl_slist*(curl_slist_append)(curl_slist* list, const char* text)
{
    const Curl& curl = Library();
    return curl.loaded ? curl.slistAppend(list, text) : nullptr;
}

void(curl_slist_free_all)(curl_slist* list)
{
    if (list)
        Library().slistFreeAll(list);
}

} // extern "C"
