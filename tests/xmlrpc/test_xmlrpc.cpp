// The XML-RPC request text, the library error handler, the fault reader, the
// category tree text and the newPost request, without a network.
#include "Error.h"
#include "TestSupport.h"
#include "WordPress.h"
#include "XmlRpcText.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using XmlRpc::XmlRpcValue;

namespace {

// Every generated request starts with this prefix up to the method name "m", so each table row
// below gives only the text that follows it.
const std::string Head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><methodCall><methodName>m</methodName>";

// Sizes the array first and then assigns by index. An empty list gives a size-0 array, which the
// "empty array" case shows still produces an empty params element, unlike a default-constructed
// value.
XmlRpcValue arrayOf(std::initializer_list<XmlRpcValue> values)
{
    XmlRpcValue array;
    array.setSize(int(values.size()));
    int i = 0;
    for (const auto &v : values)
        array[i++] = v;
    return array;
}

// A two-member struct that holds a nested array. The expected text lists categories before title,
// so members come out ordered by name, not by insertion.
XmlRpcValue structValue()
{
    XmlRpcValue s;
    s["title"] = "T";
    s["categories"] = arrayOf({XmlRpcValue("a")});
    return s;
}

// One table row: a label printed on failure, the params value, and the expected text after Head.
struct RequestCase {
    const char *name;
    XmlRpcValue params;
    std::string expected;  // after the method name
};

// A default (invalid) value gives no params element. A scalar gives one param, an array spreads
// into one param per element, and a struct stays a single param. Strings carry no type tag, ints
// use i4, and booleans are written 1 or 0.
TEST(RequestText, ParamsOfEachKind)
{
    const RequestCase cases[] = {
        {"invalid value: no params element", XmlRpcValue(), "</methodCall>"},
        {"scalar string", XmlRpcValue("x"), "<params><param><value>x</value></param></params></methodCall>"},
        {"scalar int", XmlRpcValue(7), "<params><param><value><i4>7</i4></value></param></params></methodCall>"},
        {"scalar boolean", XmlRpcValue(true),
         "<params><param><value><boolean>1</boolean></value></param></params></methodCall>"},
        {"array: one param per element", arrayOf({XmlRpcValue("1"), XmlRpcValue("u"), XmlRpcValue(false)}),
         "<params><param><value>1</value></param><param><value>u</value></param>"
         "<param><value><boolean>0</boolean></value></param></params></methodCall>"},
        {"empty array", arrayOf({}), "<params></params></methodCall>"},
        {"struct: one param, members by name", structValue(),
         "<params><param><value><struct><member><name>categories</name><value><array><data><value>a</value>"
         "</data></array></value></member><member><name>title</name><value>T</value></member></struct>"
         "</value></param></params></methodCall>"},
        {"markup is escaped, line breaks kept", XmlRpcValue("a<b>&'\"\nc"),
         "<params><param><value>a&lt;b&gt;&amp;&apos;&quot;\nc</value></param></params></methodCall>"},
    };
    // One client serves every row, so generateRequestText must carry no state from one call into
    // the next.
    XmlRpcTextClient client;
    for (const auto &c : cases)
        EXPECT_EQ(client.generateRequestText("m", c.params), Head + c.expected) << c.name;
}

TEST(RequestText, HasNoLineBreakOfItsOwn)
{
    XmlRpcTextClient client;
    // No param here contains a newline, so any newline found would come from the generator itself.
    // The missing "HTTP" shows the result is the body only, with no header.
    const std::string text = client.generateRequestText("metaWeblog.newPost", arrayOf({structValue(), XmlRpcValue(1)}));
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(text.find("HTTP"), std::string::npos);
}

// An HTML page is not a methodResponse. parseReplyText turns the library's complaint into Error
// and keeps the library's own message as the start of the text.
TEST(ErrorHandler, LibraryErrorsBecomeExceptionsWithTheLibrarysMessage)
{
    XmlRpcTextClient client;
    XmlRpcValue result;
    try {
        client.parseReplyText("<html><body>Not a blog</body></html>", result);
        FAIL() << "no exception";
    } catch (const Error &e) {
        EXPECT_TRUE(e.message().startsWith("Error in XmlRpcClient::parseResponse: Invalid response - no methodResponse"))
            << e.message().toStdString();
    }
    // The unclosed int tag makes value parsing fail, and that failure also arrives as Error.
    EXPECT_THROW(client.parseReplyText("<methodResponse><params><param><value><int>x</value>"
                                       "</param></params></methodResponse>",
                                       result),
                 Error);
    // Type errors of values stay the library's own exception.
    EXPECT_THROW(
        {
            const std::string &s = XmlRpcValue(3);
            (void)s;
        },
        XmlRpc::XmlRpcException);
}

TEST(ErrorHandler, RepliesAndFaultsAreRead)
{
    XmlRpcTextClient client;
    XmlRpcValue result;
    // The XML declaration and the whitespace between elements are accepted. A normal reply returns
    // true and leaves isFault false.
    ASSERT_TRUE(client.parseReplyText("<?xml version=\"1.0\"?>\n<methodResponse>\n <params>\n  <param>\n"
                                      "   <value><string>42</string></value>\n  </param>\n </params>\n"
                                      "</methodResponse>\n",
                                      result));
    EXPECT_FALSE(client.isFault());
    EXPECT_EQ(std::string(result), "42");

    // A fault reply still returns true. The fault shows only through isFault, and the result then
    // holds the fault struct.
    ASSERT_TRUE(client.parseReplyText("<methodResponse><fault><value><struct><member><name>faultCode</name>"
                                      "<value><int>403</int></value></member><member><name>faultString</name>"
                                      "<value><string>No</string></value></member></struct></value></fault>"
                                      "</methodResponse>",
                                      result));
    EXPECT_TRUE(client.isFault());
    EXPECT_EQ(std::string(result["faultString"]), "No");
    // The fault flag belongs to one reply.
    ASSERT_TRUE(client.parseReplyText("<methodResponse><params><param><value>1</value></param></params>"
                                      "</methodResponse>",
                                      result));
    EXPECT_FALSE(client.isFault());
}

// The search is depth first, so the string inside b is found before its sibling after b. Names
// compare case-sensitively, and a miss returns the sentinel text. A null root throws Error with
// the loop message, and readXmlTree gives an empty pointer for non-XML input.
TEST(NodeValue, FirstElementOfTheNameDepthFirst)
{
    const auto root = readXmlTree("<a><b><c>no</c><string>first</string></b><string>second</string></a>");
    ASSERT_TRUE(root);
    EXPECT_EQ(TdmWordPress::GetNodeValue(root.get(), "string"), "first");
    EXPECT_EQ(TdmWordPress::GetNodeValue(root.get(), "c"), "no");
    EXPECT_EQ(TdmWordPress::GetNodeValue(root.get(), "String"), "myVeryNullNullString");
    EXPECT_EQ(TdmWordPress::GetNodeValue(root.get(), "missing"), "myVeryNullNullString");
    try {
        TdmWordPress::GetNodeValue(nullptr, "string");
        FAIL() << "no exception";
    } catch (const Error &e) {
        EXPECT_EQ(e.message(), "Infinite loop in GetNodeValue");
    }
    EXPECT_FALSE(readXmlTree("not xml at all"));
}

// A fault reply whose string sits depth elements down.
QByteArray nestedFault(int depth)
{
    // For depth 2 the faultString value is "<a><a><string>deep</string></a></a>". The wrapper adds
    // six enclosing elements and string adds one, so the total nesting is depth + 7.
    return "<methodResponse><fault><value><struct><member><name>faultString</name><value>"
        + QByteArray("<a>").repeated(depth) + "<string>deep</string>" + QByteArray("</a>").repeated(depth)
        + "</value></member></struct></value></fault></methodResponse>";
}

// A response whose value is an array nested depth times.
std::string nestedArray(int depth)
{
    // Each level adds three nested elements (value, array, data). For depth 50 that is 150, plus
    // methodResponse, params, param, the inner value and i4, giving 155 levels.
    std::string text = "<methodResponse><params><param>";
    for (int i = 0; i < depth; ++i)
        text += "<value><array><data>";
    text += "<value><i4>1</i4></value>";
    for (int i = 0; i < depth; ++i)
        text += "</data></array></value>";
    return text + "</param></params></methodResponse>";
}

// checkXmlDepth scans the raw bytes and throws Error with this message once the count of open
// elements exceeds MaxXmlDepth.
TEST(ReplyDepth, DeepRepliesAreRefusedBeforeAnyParser)
{
    const QString refused = QStringLiteral("The reply is nested deeper than %1 levels; it was refused").arg(MaxXmlDepth);
    const struct {
        const char *name;
        QByteArray xml;
        // True when checkXmlDepth must return without throwing.
        bool passes;
    } cases[] = {
        {"at the limit", QByteArray("<a>").repeated(MaxXmlDepth) + QByteArray("</a>").repeated(MaxXmlDepth), true},
        {"one past the limit", QByteArray("<a>").repeated(MaxXmlDepth + 1), false},
        {"a fault nested 100,000 deep", nestedFault(100000), false},
        {"siblings and empty elements do not add up",
         QByteArray("<r>") + QByteArray("<a/><b x='1'/><c></c>").repeated(100000) + "</r>", true},
        {"markup inside comments, CDATA and quoted values is not counted",
         "<?xml version=\"1.0\"?><!DOCTYPE r><r><!--" + QByteArray("<a>").repeated(1000) + "--><![CDATA["
             + QByteArray("<b>").repeated(1000) + "]]><c t=\"" + QByteArray("<d>").repeated(1000) + "\"/></r>",
         true},
        {"a quoted \">\" does not end a tag early", QByteArray("<a q='>'>").repeated(MaxXmlDepth + 1), false},
        {"stray end tags close no element", QByteArray("<a><b></x></y></b>").repeated(MaxXmlDepth + 1), false},
        {"an end tag closes the innermost element only when it names it",
         QByteArray("<a>").repeated(MaxXmlDepth) + QByteArray("</b>").repeated(MaxXmlDepth) + "<c>", false},
        {"a \"<\" that begins no name is no tag", QByteArray("<r>") + QByteArray("1 < 2 ").repeated(1000) + "</r>", true},
    };
    // A row either returns, and must be a passing row, or throws exactly the refusal text.
    for (const auto &c : cases) {
        try {
            checkXmlDepth(c.xml);
            EXPECT_TRUE(c.passes) << c.name;
        } catch (const Error &e) {
            EXPECT_FALSE(c.passes) << c.name;
            EXPECT_EQ(e.message(), refused) << c.name;
        }
    }

    // Neither the library's parser nor the fault reader gets a deep reply.
    XmlRpcTextClient client;
    XmlRpcValue result;
    // Each of the 200000 levels is three elements deep. The size check confirms the input really
    // is several megabytes.
    const std::string deepArray = nestedArray(200000);  // about 5 MB
    ASSERT_GT(deepArray.size(), 4u * 1024 * 1024);
    try {
        // The refusal message, rather than a library error, shows the depth check ran before the
        // library parser.
        client.parseReplyText(deepArray, result);
        FAIL() << "a deep reply was parsed";
    } catch (const Error &e) {
        EXPECT_EQ(e.message(), refused);
    }
    // Moderate nesting still parses into an array, so the check does not block ordinary replies.
    ASSERT_TRUE(client.parseReplyText(nestedArray(50), result));
    EXPECT_EQ(result.getType(), XmlRpcValue::TypeArray);
    // The library finds its tags anywhere in the text: what hides them from
    // an XML reader, or end tags it steps over, do not hide them here.
    const std::string deepHidden[] = {
        "<!-- " + nestedArray(200000),
        "<![CDATA[ " + nestedArray(200000),
        "<x '>" + nestedArray(200000),
        "<?x " + nestedArray(200000),
    };
    for (const std::string &reply : deepHidden) {
        try {
            client.parseReplyText(reply, result);
            FAIL() << "a deep reply was parsed: " << reply.substr(0, 20);
        } catch (const Error &e) {
            EXPECT_EQ(e.message(), refused) << reply.substr(0, 20);
        }
    }
    // Each repeat opens value, array, data and value, closes i4, skips three unmatched </x>, and
    // then closes only the inner value. The net growth is three levels per repeat, even though end
    // tags appear.
    std::string strayEnds = "<methodResponse><params><param>";
    for (int i = 0; i < 200000; ++i)
        strayEnds += "<value><array><data><value><i4>1</i4></x></x></x></value>";
    strayEnds += "</param></params></methodResponse>";
    EXPECT_THROW(client.parseReplyText(strayEnds, result), Error);
    // A comment that is closed does not trip the check on a reply of ordinary depth.
    EXPECT_TRUE(client.parseReplyText("<!-- -->" + nestedArray(50), result));
    // readXmlTree applies the same limit and throws Error rather than building the tree.
    EXPECT_THROW(readXmlTree(nestedFault(100000)), Error);
    // A tree at the limit is walked and freed without the call stack.
    const auto root = readXmlTree(nestedFault(MaxXmlDepth - 20));
    ASSERT_TRUE(root);
    EXPECT_EQ(TdmWordPress::GetNodeValue(root.get(), "string"), "deep");
}

// Building by hand bypasses readXmlTree's limit, so this chain of a million levels tests only
// GetNodeValue and XmlNode teardown.
TEST(ReplyDepth, AHandBuiltDeepTreeIsWalkedAndFreed)
{
    // The walker and the teardown take no stack per level, whatever built
    // the tree.
    auto root = std::make_unique<XmlNode>();
    root->name = "root";
    XmlNode *node = root.get();
    for (int i = 0; i < 1000000; ++i) {
        node->children.emplace_back();
        // Each node's vector receives exactly one element, and the next pass appends to the new
        // child's vector, so this pointer is never invalidated by a reallocation.
        node = &node->children.back();
        node->name = "a";
    }
    node->name = "string";
    node->text = "bottom";
    EXPECT_EQ(TdmWordPress::GetNodeValue(root.get(), "string"), "bottom");
    // A miss walks the whole chain before returning the sentinel.
    EXPECT_EQ(TdmWordPress::GetNodeValue(root.get(), "none"), "myVeryNullNullString");
    // Resetting here runs the teardown inside the test, so a failure in freeing is reported
    // against this test.
    root.reset();
}

// ---- category tree -------------------------------------------------------

struct Cat {
    // Id, parent id and name as given. In the cases below, a parent of "0" marks a top-level
    // category.
    const char *id, *parent, *name;
};

// A fresh TdmWordPress per call means no tree state from an earlier case reaches CategoriesText.
QString treeOf(std::initializer_list<Cat> cats)
{
    SilentFeedback quiet;
    TdmWordPress wp(1, "127.0.0.1", "/xmlrpc.php", 80, false, quiet);
    for (const Cat &c : cats) {
        WpCategory node;
        node.categoryId = c.id;
        node.parentId = c.parent;
        node.categoryName = c.name;
        wp.categories().push_back(node);
    }
    return wp.CategoriesText();
}

// Lines end in CRLF and are indented one tab per level. Children follow list order under their
// parent wherever they appear, and orphans, their descendants and root-less cycles print nothing.
// Each category prints at most once, under the first printed category whose id it names. In the
// two-category cycle, "X again" sits under Root, Y names 2 and sits under it, and X names 3 and
// sits under Y. Y is already printed, so the walk stops there.
TEST(CategoryTree, TextCases)
{
    const struct {
        const char *name;
        std::initializer_list<Cat> cats;
        QString expected;
    } cases[] = {
        {"empty list", {}, ""},
        {"children under their parent, in reply order",
         {{"1", "0", "News"}, {"3", "1", "Local"}, {"2", "0", "Sport"}, {"4", "1", "Abroad"}},
         "News\r\n\tLocal\r\n\tAbroad\r\nSport\r\n"},
        {"child listed before its parent, grandchild",
         {{"3", "2", "Child"}, {"2", "0", "Parent"}, {"5", "3", "Grandchild"}},
         "Parent\r\n\tChild\r\n\t\tGrandchild\r\n"},
        {"orphan and what is below it get no line",
         {{"1", "0", "Top"}, {"7", "99", "Orphan"}, {"8", "7", "Below orphan"}},
         "Top\r\n"},
        {"no top-level category", {{"1", "2", "A"}, {"2", "1", "B"}}, ""},
        {"same name twice gives two lines", {{"1", "0", "Same"}, {"2", "0", "Same"}}, "Same\r\nSame\r\n"},
        {"names as received, their tabs and line breaks as blanks", {{"1", "0", "A&amp;B\tC\r\nD"}}, "A&amp;B C  D\r\n"},
        {"a category naming itself as parent ends",
         {{"1", "0", "Top"}, {"2", "2", "Self"}, {"3", "1", "Kid"}},
         "Top\r\n\tKid\r\n"},
        {"a category with id 0 parents nothing", {{"0", "0", "Zero"}, {"1", "0", "One"}}, "Zero\r\nOne\r\n"},
        {"a cycle reachable from a root ends (duplicate ids)",
         {{"1", "0", "Root"}, {"2", "1", "B"}, {"1", "2", "A again"}},
         "Root\r\n\tB\r\n\t\tA again\r\n"},
        {"a repeated id naming itself as its parent: every category once",
         {{"1", "0", "Top"}, {"2", "1", "B"}, {"2", "2", "B again"}, {"3", "2", "C"}, {"4", "3", "D"}},
         "Top\r\n\tB\r\n\t\tB again\r\n\t\tC\r\n\t\t\tD\r\n"},
        {"children of a repeated id under the first category of that id",
         {{"5", "0", "First"}, {"5", "0", "Second"}, {"6", "5", "Kid"}},
         "First\r\n\tKid\r\nSecond\r\n"},
        {"a two-category cycle below a root",
         {{"1", "0", "Root"}, {"2", "3", "X"}, {"3", "2", "Y"}, {"2", "1", "X again"}},
         "Root\r\n\tX again\r\n\t\tY\r\n\t\t\tX\r\n"},
    };
    // Each row builds a fresh tree, and the label identifies the failing row.
    for (const auto &c : cases)
        EXPECT_EQ(treeOf(c.cats), c.expected) << c.name;
}

// A node stores at most MaxChildren children, yet all of them must still print in list order under
// the root.
TEST(CategoryTree, MoreChildrenThanANodeHoldsDoNotOverflow)
{
    SilentFeedback quiet;
    TdmWordPress wp(1, "127.0.0.1", "/xmlrpc.php", 80, false, quiet);
    WpCategory root;
    root.categoryId = "1";
    root.parentId = "0";
    root.categoryName = "Root";
    wp.categories().push_back(root);
    const int children = WpCategory::MaxChildren + 5;
    for (int i = 0; i < children; ++i) {
        WpCategory c;
        c.categoryId = QString::number(100 + i);
        c.parentId = "1";
        c.categoryName = "c" + QString::number(i);
        wp.categories().push_back(c);
    }
    const QStringList lines = wp.CategoriesText().split("\r\n", Qt::SkipEmptyParts);
    // Every child line plus the root line.
    ASSERT_EQ(lines.size(), children + 1);
    EXPECT_EQ(lines.last(), "\tc" + QString::number(children - 1));
    EXPECT_EQ(wp.categories()[0].childCount(), WpCategory::MaxChildren);
    // Building the text again keeps the node within bounds and the text the same.
    EXPECT_EQ(wp.CategoriesText().split("\r\n", Qt::SkipEmptyParts), lines);
    EXPECT_EQ(wp.categories()[0].childCount(), WpCategory::MaxChildren);
}

TEST(CategoryTree, HostileListsStayLinear)
{
    SilentFeedback quiet;
    // Every category with the same id, each naming that id as its parent,
    // below one root of the id: each gets one line, and each node holds
    // only the categories drawn under it.
    {
        TdmWordPress wp(1, "127.0.0.1", "/xmlrpc.php", 80, false, quiet);
        // Without one category per id, the first-of-id rule puts every category after c0 directly
        // under c0.
        const int n = 20000;
        for (int i = 0; i < n; ++i) {
            WpCategory c;
            c.categoryId = "7";
            c.parentId = i == 0 ? "0" : "7";
            c.categoryName = "c" + QString::number(i);
            wp.categories().push_back(c);
        }
        const QStringList lines = wp.CategoriesText().split("\r\n", Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), n);
        EXPECT_EQ(lines[0], "c0");
        EXPECT_EQ(lines[1], "\tc1");
        EXPECT_EQ(lines.last(), "\tc" + QString::number(n - 1));
        // The sum over every node equals MaxChildren, so only one node's list is filled, to its
        // cap, and no stored child has children of its own.
        qint64 attached = 0;
        for (const WpCategory &c : wp.categories()) {
            attached += c.childCount();
            for (const WpCategory &child : c.childList())
                EXPECT_EQ(child.childCount(), 0);
        }
        EXPECT_EQ(attached, WpCategory::MaxChildren);
    }
    // A chain deeper than the tree shows: the lines below the deepest level
    // keep that level's indentation.
    {
        TdmWordPress wp(1, "127.0.0.1", "/xmlrpc.php", 80, false, quiet);
        // Each category names the previous one's id, which forms a single chain 5000 levels deep.
        const int n = 5000;
        for (int i = 0; i < n; ++i) {
            WpCategory c;
            c.categoryId = QString::number(i + 1);
            c.parentId = QString::number(i);
            c.categoryName = "c" + QString::number(i);
            wp.categories().push_back(c);
        }
        const QStringList lines = wp.CategoriesText().split("\r\n", Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), n);
        EXPECT_EQ(lines[10], QString(10, '\t') + "c10");
        // Indentation stops growing at MaxTreeDepth tabs, and the chain still prints every line.
        EXPECT_EQ(lines.last(), QString(WpCategory::MaxTreeDepth, '\t') + "c" + QString::number(n - 1));
    }
}

TEST(CategoryTree, NodeCopiesAndChildren)
{
    WpCategory parent, child;
    parent.categoryId = "1";
    child.categoryId = "2";
    child.parentId = "1";
    child.categoryName = "Kid";
    EXPECT_FALSE(parent.HasChild(child));  // no children yet
    ASSERT_TRUE(parent.AddChild(child));
    // other has no id of its own, so the match after the first AddChild rests on its parentId
    // alone.
    WpCategory other;
    other.parentId = "1";
    EXPECT_TRUE(parent.HasChild(other));
    other.parentId = "5";
    EXPECT_FALSE(parent.HasChild(other));
    // A node may take a copy of itself.
    ASSERT_TRUE(parent.AddChild(parent));
    EXPECT_EQ(parent.childCount(), 2);
    EXPECT_EQ(parent.childList()[1].childCount(), 1);
    // Copying a node copies its child list, so the copy reads Kid's name.
    const WpCategory copy = parent;
    EXPECT_EQ(copy.childList()[0].categoryName, "Kid");
    // Fill up to the cap. The next AddChild returns false and leaves the count unchanged.
    for (int i = parent.childCount(); i < WpCategory::MaxChildren; ++i)
        ASSERT_TRUE(parent.AddChild(child));
    EXPECT_FALSE(parent.AddChild(child));
    EXPECT_EQ(parent.childCount(), WpCategory::MaxChildren);
}

// ---- newPost request -----------------------------------------------------

class NewPostText : public testing::Test {
protected:
    std::string text(const QString &title, const QString &content, const QStringList &categories, const QStringList *pings,
                     const QDate &date)
    {
        // The user "me" and password "pw" are fixed, so the expected request text can spell them
        // out.
        return wp.NewPostRequestText("me", "pw", title, content, categories, pings, date);
    }
    // Cuts from the first "<value><struct>" through the end of the last "</struct></value>", which
    // is 17 characters. That text is wrapped as a reply so the library parses the post struct back
    // into a value.
    XmlRpcValue post(const std::string &request)
    {
        // The fourth param is the post struct.
        const std::string reply = "<methodResponse><params><param>"
            + request.substr(request.find("<value><struct>"),
                             request.rfind("</struct></value>") + 17 - request.find("<value><struct>"))
            + "</param></params></methodResponse>";
        XmlRpcTextClient client;
        XmlRpcValue value;
        EXPECT_TRUE(client.parseReplyText(reply, value));
        return value;
    }

    // Members are built in declaration order, so box and quiet exist before wp receives its
    // reference to quiet.
    TestSupport::Sandbox box{false};
    SilentFeedback quiet;
    TdmWordPress wp{1, "127.0.0.1", "/xmlrpc.php", 80, false, quiet};
};

TEST_F(NewPostText, ParamsInOrder)
{
    const std::string request = text("T", "B", {}, nullptr, {});
    const std::string start = Head;
    // rfind starting at position 0 can match only at 0, so this is a starts-with check. The params
    // are the blog id 1 from the constructor, user, password and the struct.
    EXPECT_EQ(request.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?><methodCall><methodName>metaWeblog.newPost"
                            "</methodName><params><param><value>1</value></param><param><value>me</value></param>"
                            "<param><value>pw</value></param><param><value><struct>",
                            0),
              0u);
    // The last param is the boolean 1, after the struct.
    EXPECT_NE(request.find("</struct></value></param><param><value><boolean>1</boolean></value></param>"
                           "</params></methodCall>"),
              std::string::npos);
}

TEST_F(NewPostText, PublishingDate)
{
    // An invalid date and dates before 1990-01-01 leave out dateCreated. From that day on the date
    // is sent.
    const struct {
        QDate date;
        bool sent;
    } cases[] = {{QDate(), false},
                 {QDate(1899, 12, 30), false},
                 {QDate(1989, 12, 31), false},
                 {QDate(1990, 1, 1), true},
                 {QDate(2031, 7, 4), true}};
    for (const auto &c : cases) {
        const XmlRpcValue p = post(text("T", "B", {}, nullptr, c.date));
        ASSERT_EQ(p.hasMember("dateCreated"), c.sent) << c.date.toString().toStdString();
        if (!c.sent)
            continue;
        // The value must be exactly one dateTime.iso8601 element of the form yyyyMMddTHH:MM:SS,
        // carrying the given date.
        const std::string xml = p["dateCreated"].toXml();
        const QRegularExpression form(
            "^<value><dateTime.iso8601>(\\d{8})T(\\d\\d):(\\d\\d):(\\d\\d)</dateTime.iso8601></value>$");
        const auto m = form.match(fromStd(xml));
        ASSERT_TRUE(m.hasMatch()) << xml;
        EXPECT_EQ(m.captured(1), c.date.toString("yyyyMMdd"));
    }
    // The time of day lies between 00:00:00 and 22:58:58.
    int maxHour = 0, maxMinute = 0, maxSecond = 0;
    for (int i = 0; i < 400; ++i) {
        const std::string xml = post(text("T", "B", {}, nullptr, QDate(2030, 1, 1)))["dateCreated"].toXml();
        // The search starts after "iso8601>", which skips the T in "dateTime". The first T found
        // is then the date/time separator, with hours at t+1, minutes at t+4 and seconds at t+7.
        const size_t t = xml.find('T', xml.find("iso8601>"));
        maxHour = std::max(maxHour, std::stoi(xml.substr(t + 1, 2)));
        maxMinute = std::max(maxMinute, std::stoi(xml.substr(t + 4, 2)));
        maxSecond = std::max(maxSecond, std::stoi(xml.substr(t + 7, 2)));
    }
    EXPECT_LE(maxHour, 22);
    EXPECT_LE(maxMinute, 58);
    EXPECT_LE(maxSecond, 58);
}

TEST_F(NewPostText, QuotesFooterCategoriesAndPings)
{
    // There are 19 footers. Each starts with two line breaks and a link, exactly one of them is
    // centered, and the last ends in a break.
    const QStringList footers = WordPressFooters();
    ASSERT_EQ(footers.size(), 19);
    for (const QString &f : footers)
        EXPECT_TRUE(f.startsWith("<br><br>") && f.contains("<a href=")) << f.toStdString();
    EXPECT_EQ(footers.filter("<center>").size(), 1);
    EXPECT_TRUE(footers.last().endsWith("<br>"));

    // Typographic apostrophes and opening quotes must reach the post as &rsquo; and &lsquo;.
    const QString apostrophe = QString(QChar(0x2019)), opening = QString(QChar(0x2018));
    const QStringList pings{"http://127.0.0.1/ping"};
    for (int i = 0; i < 50; ++i) {
        const XmlRpcValue p = post(text("It" + apostrophe + "s", opening + "x" + apostrophe, {"News", "Local"}, &pings, {}));
        EXPECT_EQ(fromStd(p["title"]), "It&rsquo;s");
        const QString body = fromStd(p["description"]);
        ASSERT_TRUE(body.startsWith("&lsquo;x&rsquo;<br><br>")) << body.toStdString();
        // One of the first 18 footers.
        const int n = int(footers.indexOf(body.mid(QString("&lsquo;x&rsquo;").size())));
        EXPECT_GE(n, 0);
        EXPECT_LT(n, 18);
        ASSERT_EQ(p["categories"].size(), 2);
        EXPECT_EQ(std::string(p["categories"][1]), "Local");
        EXPECT_EQ(std::string(p["mt_tb_ping_urls"][0]), "http://127.0.0.1/ping");
    }
    // An empty category list omits categories, and an empty or null ping list omits
    // mt_tb_ping_urls.
    const QStringList noPings;
    const XmlRpcValue bare = post(text("T", "B", {}, &noPings, {}));
    EXPECT_FALSE(bare.hasMember("categories"));
    EXPECT_FALSE(bare.hasMember("mt_tb_ping_urls"));
    EXPECT_FALSE(post(text("T", "B", {}, nullptr, {})).hasMember("mt_tb_ping_urls"));
}

}  // namespace
