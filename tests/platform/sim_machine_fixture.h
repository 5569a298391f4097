#pragma once
// A private copy of the default simulated machine for one test, with the
// sim platform and the fake tools pointed at it. Tests change their copy
// freely; the committed machine is never touched.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/sim/sim_platform.h"

namespace orlix::testing {

class SimMachineTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder_ = std::filesystem::temp_directory_path() /
                  ("orlix-sim-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        machine_path_ = (folder_ / "machine.json").string();
        std::filesystem::copy_file(ORLIX_SIM_COMMITTED_MACHINE, machine_path_);
        ::unsetenv("ORLIX_SIM_CALL_LOG");
        platform_ = std::make_unique<sim::SimPlatform>(sim::SimSettings{machine_path_, ORLIX_SIM_TOOLS_DIR});
    }

    void TearDown() override {
        platform_.reset();
        std::filesystem::remove_all(folder_);
    }

    void change_machine(const std::function<void(nlohmann::json&)>& change) {
        ASSERT_TRUE(platform_->machine().update(change).ok());
    }

    nlohmann::json machine() {
        auto read = platform_->machine().read();
        EXPECT_TRUE(read.ok());
        return read.ok() ? *read : nlohmann::json();
    }

    // Adds a running process to the machine.
    void add_process(std::uint32_t pid, const std::string& name) {
        change_machine([&](nlohmann::json& m) {
            m["processes"].push_back({{"pid", pid}, {"name", name}, {"path", "C:\\Users\\candidate\\" + name}});
        });
    }

    void set_fault(const std::string& tool, nlohmann::json fault) {
        change_machine([&](nlohmann::json& m) { m["faults"][tool] = std::move(fault); });
    }

    // The fake tools' call log, one JSON record per call.
    std::vector<nlohmann::json> calls() {
        std::vector<nlohmann::json> records;
        std::ifstream in(machine_path_ + ".calls.jsonl");
        std::string line;
        while (std::getline(in, line)) records.push_back(nlohmann::json::parse(line));
        return records;
    }

    sim::SimPlatform& platform() { return *platform_; }

    std::filesystem::path folder_;
    std::string machine_path_;
    std::unique_ptr<sim::SimPlatform> platform_;
};

}  // namespace orlix::testing
