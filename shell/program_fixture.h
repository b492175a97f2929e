// Test fixture: the program started in-process on the scripted window layer,
// in a fresh temporary current directory (for "veltra.par" and the window
// files), stopped and cleaned up after each test.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "buffers/store.h"
#include "dialogs/params.h"
#include "ops/test_matrix.h"
#include "platform/script.h"
#include "platform/win.h"
#include "shell/startup.h"

// A whole file's bytes, and a file of the given bytes.
inline std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}
inline void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A grey-level buffer's whole image as a test matrix, and a matrix put into
// a buffer (the matrix is the image's size).
inline TestMatrix<uint8_t> copy_of(int16_t buffer) {
    TestMatrix<uint8_t> m(image_rows, image_cols);
    for (int r = 0; r < image_rows; ++r)
        for (int c = 0; c < image_cols; ++c) m[r][c] = bw_table[buffer][r][c];
    return m;
}
inline void put(int16_t buffer, const TestMatrix<uint8_t>& m) {
    for (int r = 0; r < image_rows; ++r)
        for (int c = 0; c < image_cols; ++c) bw_table[buffer][r][c] = m[r][c];
}

class ProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        previous_dir_ = std::filesystem::current_path();
        char pattern[] = "/tmp/veltra-shell-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        std::filesystem::current_path(dir_);
        platform_init(PlatformMode::Scripted, 0, nullptr);
        platform_fail_allocation(0);
        script::clear_queues();
        script::clear_record();
        platform_reset_memory_stats();
        baseline_ = platform_memory_stats();
    }
    void TearDown() override {
        platform_fail_allocation(0);
        veltra_stop();
        platform_shutdown();
        startup_files_unfreeze();
        script::clear_queues();
        std::filesystem::current_path(previous_dir_);
        std::filesystem::remove_all(dir_);
    }

    void write_file(const std::string& name, const std::vector<std::string>& lines) {
        std::ofstream out(dir_ / name);
        for (const std::string& line : lines) out << line << '\n';
    }
    void write_par(const std::string& line2, const std::string& line3 = "image size=256,256",
                   const std::string& line5 = "window=15,15", const std::string& line7 = "vector=512") {
        write_file("veltra.par", {"heading", line2, line3, "heading", line5, "heading", line7});
    }

    HWND start() {
        HWND w = veltra_start();
        EXPECT_NE(w, nullptr);
        return w;
    }
    // Chooses a menu command as the user would.
    void command(UINT id) { SendMessage(main_window, WM_COMMAND, id, 0); }
    void answer(script::DialogAnswer a) { script::queue_dialog(std::move(a)); }

    static std::vector<std::string> message_texts() {
        std::vector<std::string> out;
        for (const auto& m : script::messages()) out.push_back(m.text);
        return out;
    }
    static std::string last_dialog_field(int id) {
        const auto& shown = script::dialogs();
        if (shown.empty()) return "<no dialog>";
        for (const auto& [field, text] : shown.back().fields)
            if (field == id) return text;
        return "<no field>";
    }

    std::filesystem::path dir_, previous_dir_;
    MemoryStats baseline_{};
};

// The same program on the Qt backend (offscreen), for what the scripted layer
// cannot show: sizes, focus, keys and the widgets' pictures.
class QtProgramTest : public ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        platform_shutdown();
        platform_init(PlatformMode::Interactive, 0, nullptr);
    }
};
