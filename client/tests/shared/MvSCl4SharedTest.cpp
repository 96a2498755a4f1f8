#include "MvISl5.h"
#include "MvSCl4.h"
#include "SharedLibraryFixture.h"
#include "TestFolder.h"

#include <QFileInfo>

#include <hdf5.h>

// The GUI client library on the client library, both shared, in a host
// that started the client library and its in-process server itself.
using MvSCl4SharedTest = SharedLibraryFixture;

TEST_F(MvSCl4SharedTest, StartsAndEndsOnTheClientLibraryWithoutEndingItForTheHost)
{
    TestFolder folder;
    const QByteArray base = folder.Path().toLatin1();
    ASSERT_EQ(MvSC_Initialize(base.constData()), MVSC_SUCCESS);
    EXPECT_TRUE(QFileInfo::exists(folder.PathOf(QStringLiteral("MvSC_.MvLog"))));
    EXPECT_EQ(MvSC_Initialize(base.constData()), MVSC_ERR_ALREADY_INITIALISED);
    EXPECT_EQ(MvSC_Exit(), MVSC_SUCCESS);
    EXPECT_EQ(MvSC_Exit(), MVSC_SUCCESS);
    EXPECT_EQ(MvIC_NumServers(), 1) << "the host's client library still runs";
    int32_t count = -1;
    EXPECT_EQ(Server().NbrInstruments(count, IS_Definitions::AllClasses), QString());
    EXPECT_EQ(count, 2);
}

TEST_F(MvSCl4SharedTest, EndingLeavesHdf5OpenForTheLivingServer)
{
    TestFolder folder;
    const QByteArray base = folder.Path().toLatin1();
    ASSERT_EQ(MvSC_Initialize(base.constData()), MVSC_SUCCESS);
    const QByteArray path = folder.PathOf(QStringLiteral("open.h5")).toLocal8Bit();
    const hid_t file = H5Fcreate(path.constData(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
    ASSERT_GE(file, 0);
    EXPECT_EQ(MvSC_Exit(), MVSC_SUCCESS);
    EXPECT_GT(H5Iis_valid(file), 0) << "a file the server writes stays open";
    EXPECT_GE(H5Fclose(file), 0);
}
