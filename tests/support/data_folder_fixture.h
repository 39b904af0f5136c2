// A test whose data folder is a fresh temporary folder.
#pragma once

#include <gtest/gtest.h>

#include "start/data_folder.h"
#include "tests/support/temp_dir.h"

class DataFolderTest : public ::testing::Test {
  protected:
    void SetUp() override { SetDataFolder(m_data.Path().string(), false); }
    void TearDown() override { SetDataFolder(".", false); }

    TempDir m_data;
};
