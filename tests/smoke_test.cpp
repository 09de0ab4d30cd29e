/*
 * Confirms the library header compiles and links, with one rectangle width check.
 */
#include <tarn_ui.hpp>
#include <gtest/gtest.h>
TEST(Smoke, Builds) { EXPECT_EQ(tarn_ui::Rect::fromSize(0, 0, 1, 1).width(), 1.0); }
