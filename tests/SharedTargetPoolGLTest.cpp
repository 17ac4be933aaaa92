// The render-target pool in real OpenGL contexts: sharing by context and size, user counts,
// and freeing with the last share.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "ffglex/GLLoader.h"
#include "framework/SharedTargetPool.h"
#include "tools/hostkit/EglContext.h"

namespace {

// Each test gets a fresh EGL context. The pool's entries outlive a single test, so SetUp insists
// it starts empty; a test that leaves a slot acquired makes the next test fail here.
class SharedTargetPoolGLTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The context has to exist before any pool call, because entries are matched by context as
        // well as by size.
        ASSERT_TRUE(context.Create()) << context.error();
        ASSERT_TRUE(ffglex::EnsureGLLoaded());
        ASSERT_EQ(SharedTargetPool::EntryCount(), 0u);
    }
    hostkit::EglContext context;
};

// In test builds a pooled target starts as poison like every render target (0xFF here), so a
// pass that reads what it did not write this frame shows it.
TEST_F(SharedTargetPoolGLTest, APooledTargetStartsAsPoisonInTestBuilds) {
#if !defined(FX_GPU_CHECKS)
    // GTEST_SKIP leaves the test body, so nothing after it runs in such builds.
    GTEST_SKIP() << "a build without FX_GPU_CHECKS";
#endif
    SharedTargetPool::Slot slot = nullptr;
    ASSERT_TRUE(SharedTargetPool::AcquireShared(slot, 6, 2));
    // 6 x 2 texels x 4 RGBA bytes = 48 bytes. They are zero-filled so that only bytes written by
    // glGetTexImage can read 0xFF.
    std::vector<GLubyte> texels(6 * 2 * 4, 0);
    glBindTexture(GL_TEXTURE_2D, slot->target.GetTexture());
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(std::count(texels.begin(), texels.end(), 0xFF), static_cast<std::ptrdiff_t>(texels.size()));
    SharedTargetPool::ReleaseShared(slot);
}

TEST_F(SharedTargetPoolGLTest, SameContextAndSizeShareOneEntry) {
    SharedTargetPool::Slot first = nullptr, second = nullptr;
    ASSERT_TRUE(SharedTargetPool::AcquireShared(first, 96, 54));
    ASSERT_TRUE(SharedTargetPool::AcquireShared(second, 96, 54));
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->users, 2);
    EXPECT_EQ(SharedTargetPool::EntryCount(), 1u);
    EXPECT_EQ(first->target.GetWidth(), 96);
    EXPECT_EQ(first->target.GetInternalFormat(), static_cast<GLenum>(GL_RGBA8));

    // The per-frame call keeps the share as it is.
    ASSERT_TRUE(SharedTargetPool::AcquireShared(first, 96, 54));
    // Calling again with a slot that already holds the matching entry keeps users at 2, so
    // acquiring every frame does not inflate the count.
    EXPECT_EQ(first->users, 2);

    // The texture name is saved first because both slots end up null after their releases.
    const GLuint texture = second->target.GetTexture();
    SharedTargetPool::ReleaseShared(first);
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(second->users, 1);
    EXPECT_TRUE(glIsTexture(texture));
    SharedTargetPool::ReleaseShared(second);
    EXPECT_EQ(SharedTargetPool::EntryCount(), 0u);
    // The last release frees the entry's texture, while the earlier release left it alive.
    EXPECT_FALSE(glIsTexture(texture));

    // ReleaseShared nulled this slot at the release above, so this exercises the null-slot path.
    SharedTargetPool::ReleaseShared(second);  // an empty slot: nothing happens
    EXPECT_EQ(SharedTargetPool::EntryCount(), 0u);
}

TEST_F(SharedTargetPoolGLTest, DifferentSizesAndContextsGetTheirOwnEntries) {
    SharedTargetPool::Slot a = nullptr, b = nullptr, c = nullptr;
    ASSERT_TRUE(SharedTargetPool::AcquireShared(a, 64, 64));
    ASSERT_TRUE(SharedTargetPool::AcquireShared(b, 32, 64));
    EXPECT_NE(a, b);

    // Creating a second context and acquiring in it gives a separate 64 x 64 entry: three entries
    // in all.
    hostkit::EglContext other;
    ASSERT_TRUE(other.Create()) << other.error();
    ASSERT_TRUE(SharedTargetPool::AcquireShared(c, 64, 64));
    EXPECT_NE(c, a);
    EXPECT_EQ(SharedTargetPool::EntryCount(), 3u);
    // The entry is released while the other context is still current, so its GL objects go away in
    // the context that made them.
    SharedTargetPool::ReleaseShared(c);
    other.Destroy();

    // The fixture's context must be current again before its own entries are released.
    ASSERT_TRUE(context.MakeCurrent());
    SharedTargetPool::ReleaseShared(a);
    SharedTargetPool::ReleaseShared(b);
    EXPECT_EQ(SharedTargetPool::EntryCount(), 0u);
}

TEST_F(SharedTargetPoolGLTest, ResizingMovesTheSlotAndFreesTheOldSize) {
    SharedTargetPool::Slot slot = nullptr, other = nullptr;
    ASSERT_TRUE(SharedTargetPool::AcquireShared(slot, 40, 30));
    ASSERT_TRUE(SharedTargetPool::AcquireShared(other, 80, 60));
    // A plain pointer keeps the 80 x 60 entry to compare after the slot moves.
    SharedTargetEntry* big = other;
    // Asking with a new size drops the slot's 40 x 30 share, freeing it since it had one user, and
    // joins the 80 x 60 entry: users 1 -> 2.
    ASSERT_TRUE(SharedTargetPool::AcquireShared(slot, 80, 60));
    EXPECT_EQ(slot, big);
    EXPECT_EQ(big->users, 2);
    EXPECT_EQ(SharedTargetPool::EntryCount(), 1u);  // 40 x 30 had no other user
    SharedTargetPool::ReleaseShared(slot);
    SharedTargetPool::ReleaseShared(other);
}

TEST_F(SharedTargetPoolGLTest, AnEntryThatLostItsFramebufferIsNeverMatched) {
    SharedTargetPool::Slot first = nullptr, second = nullptr;
    ASSERT_TRUE(SharedTargetPool::AcquireShared(first, 16, 16));
    SharedTargetEntry* broken = first;
    // Dropping the target's objects leaves the entry with framebuffer 0, which the pool's matching
    // skips.
    broken->target.Release();
    ASSERT_TRUE(SharedTargetPool::AcquireShared(second, 16, 16));
    EXPECT_NE(second, broken);
    EXPECT_NE(second->target.GetFramebuffer(), 0u);
    // The holder of the broken entry asks again and is moved to the working one.
    ASSERT_TRUE(SharedTargetPool::AcquireShared(first, 16, 16));
    EXPECT_EQ(first, second);
    // The broken entry lost its only user when first moved, so only the working entry remains.
    EXPECT_EQ(SharedTargetPool::EntryCount(), 1u);
    SharedTargetPool::ReleaseShared(first);
    SharedTargetPool::ReleaseShared(second);
    EXPECT_EQ(SharedTargetPool::EntryCount(), 0u);
}

TEST_F(SharedTargetPoolGLTest, FailedCreationLeavesTheSlotEmpty) {
    SharedTargetPool::Slot slot = nullptr;
    ASSERT_TRUE(SharedTargetPool::AcquireShared(slot, 8, 8));
    // A zero width fails. The slot's 8 x 8 share is released and the slot nulled, so no entry is
    // left behind.
    EXPECT_FALSE(SharedTargetPool::AcquireShared(slot, 0, 8));
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(SharedTargetPool::EntryCount(), 0u);
}

}  // namespace
