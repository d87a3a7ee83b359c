#pragma once

#include <gtest/gtest.h>
#include <standin/inspect.hpp>

#include <algorithm>
#include <string>

// Each test starts with empty logs and keeps the console quiet.
class StandinTest : public ::testing::Test {
protected:
	void SetUp() override {
		standin::set_echo(false);
		standin::clear_log();
		standin::clear_engine_messages();
	}
	void TearDown() override { standin::set_echo(true); }

	static bool logged(const std::string &p_part) {
		const auto &m = standin::engine_messages();
		return std::any_of(m.begin(), m.end(), [&](const std::string &s) { return s.find(p_part) != std::string::npos; });
	}
};
