#pragma once

#include "TestSupport.h"

#include <QStringList>
#include <QVariant>
#include <gtest/gtest.h>

// A fresh copy of the delivered database with helpers to fill it.
class ScheduleTest : public testing::Test {
protected:
    void SetUp() override { box.openDatabase(); }

    static int addBlog(const QString &title);
    // publishOn: a 'YYYY-MM-DD' text, another text, or a null QVariant.
    static qint64 addPost(int blogId, const QString &title, const QString &status, const QVariant &publishOn = {});
    static void addTag(qint64 postId, const QString &tag);
    static void addCategory(qint64 postId, const QString &category);
    // Every row of the statement, one text per row ("a|b|c").
    static QStringList rows(const QString &sql);
    // Every row of articles, tags and categories: to compare before and after.
    static QStringList everything();

    TestSupport::Sandbox box;
};
