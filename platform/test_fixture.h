// A scripted layer for one test: started in SetUp, shut down in TearDown,
// with the queues, records, observers and idle driver left clean.
#pragma once

#include <gtest/gtest.h>

#include "platform/script.h"
#include "platform/win.h"

class ScriptedLayer : public ::testing::Test {
  protected:
    void SetUp() override {
        platform_init(PlatformMode::Scripted, 0, nullptr);
        reset();
    }
    void TearDown() override {
        platform_shutdown();
        reset();
        platform_set_resources(nullptr);
    }
    static void reset() {
        script::clear_queues();
        script::clear_record();
        script::set_observer({});
        script::set_idle_driver(nullptr);
        script::set_error_handler(nullptr);
    }
};
