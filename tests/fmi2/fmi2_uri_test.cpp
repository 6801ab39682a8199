/* uri_to_path: conversion of the resource-location URI to a local path. */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fmi2_me.h"

namespace {

// Checks uri_to_path against lists of accepted and refused URIs, with status 0 for success and 1
// for refusal. The helper gives it a buffer of strlen(uri) + 1 characters filled with '?', so a
// path without its terminator would show trailing question marks. The path is read only on
// success.
std::string convert(const char* uri, int* result) {
    std::string path(std::strlen(uri) + 1, '?');
    *result = uri_to_path(&path[0], uri);
    return *result == 0 ? std::string(path.c_str()) : std::string();
}

TEST(UriToPath, AcceptedUris) {
    // Escapes are decoded, so %2F becomes a slash, while a plus sign stays. One trailing slash or
    // backslash is dropped.
    const std::pair<const char*, const char*> cases[] = {
        {"file:///a%2Fb/", "/a/b"},
        {"file:///C:/models/unit/resources/", "/C:/models/unit/resources"},
        {"file:///C:/a%20b", "/C:/a b"},
        {"file:///tmp/x+y", "/tmp/x+y"},
        {"file:///tmp/%41%4a%6b", "/tmp/AJk"},
        {"file:///x\\", "/x"},
        {"file://\\server", "\\server"},
    };
    for (const auto& c : cases) {
        int result = -1;
        EXPECT_EQ(convert(c.first, &result), c.second) << c.first;
        EXPECT_EQ(result, 0) << c.first;
    }
}

TEST(UriToPath, RefusedUris) {
    for (const char* uri : {"file://C:/x", "file:///", "file:///a%2", "file:///a%", "file:///%zz",
                            "File:///x", "http:///x", "file:/", ""}) {
        int result = -1;
        convert(uri, &result);
        EXPECT_EQ(result, 1) << uri;
    }
}

TEST(UriToPath, OutputFitsInTheLengthOfTheUri) {
    const char* uri = "file:///abc";
    // The URI has 11 characters and the buffer 11 bytes, with no extra one for the terminator;
    // "/abc" needs 5. The 'z' fill exposes a missing terminator.
    char path[11];
    std::memset(path, 'z', sizeof path);
    ASSERT_EQ(uri_to_path(path, uri), 0);
    EXPECT_STREQ(path, "/abc");
}

}  // namespace
