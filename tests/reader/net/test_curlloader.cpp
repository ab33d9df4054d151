// libcurl comes into the process with the first request, not with the program or the
// client that the feed-choice form makes at start-up; the request then runs as ever.

#include "compression_service.h"
#include "net/httpclient.h"
#include "recorder.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string>

namespace {

bool CurlLoaded()
{
    void* library = dlopen("libcurl.so.4", RTLD_LAZY | RTLD_NOLOAD);
    if (!library)
        return false;
    dlclose(library);
    return true;
}

// One test, as what it checks is the state of the whole process.
TEST(CurlLoader, TheFirstRequestLoadsTheLibraryAndIsAnswered)
{
    ASSERT_FALSE(CurlLoaded()) << "libcurl was loaded with the program";
    const std::string feed = "http://news.example/rss";
    testing_support::CompressionService service;
    service.AddFeed(feed, testing_support::MakeEnvelope({ { "Prima notizia", "<p>Testo</p>" } }, 1024));
    net::THTTPClient client;
    client.SetTimeouts(5, 5);
    testing_support::EventRecorder events { client };
    EXPECT_FALSE(CurlLoaded()) << "making the client loaded libcurl";

    testing_support::Aim(client, service.RequestUrl(feed));
    client.SendRequest();
    ASSERT_TRUE(events.Wait());
    EXPECT_TRUE(CurlLoaded());
    EXPECT_EQ(events.log, "HID");
    EXPECT_EQ(events.status, 200);
    EXPECT_FALSE(events.body.empty());
}

} // namespace
