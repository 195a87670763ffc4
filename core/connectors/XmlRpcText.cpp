/*
 * Builds XML-RPC request texts and reads reply bodies through the library's client without opening
 * a connection, turns the library's errors into exceptions, and reads plain XML into a small
 * element tree. Building an XmlRpcTextClient installs the process-wide error handler, so a failure
 * inside parseResponse throws Error instead of returning. Work on deep documents is bounded: reply
 * text is depth-checked before the library parses it, readXmlTree refuses nesting beyond
 * MaxXmlDepth, and freeing a tree uses a flat list instead of recursion.
 */
#include "XmlRpcText.h"

#include "Error.h"

#include <QXmlStreamReader>
#include <mutex>

using XmlRpc::XmlRpcValue;

XmlRpcTextClient::XmlRpcTextClient() : XmlRpc::XmlRpcClient("localhost", 80, "/")
{
    // Done in the constructor so that every client gets the exception-throwing handler before its
    // first parse; install registers it only once however many clients are built.
    Quillora::DefaultErrorHandler::install();
}

std::string XmlRpcTextClient::generateRequestText(const std::string &methodName, const XmlRpcValue &params)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><methodCall><methodName>";
    text += methodName;
    text += "</methodName>";
    if (params.valid()) {
        text += PARAMS_TAG;
        if (params.getType() == XmlRpcValue::TypeArray) {
            for (int i = 0; i < params.size(); ++i) {
                text += PARAM_TAG;
                text += params[i].toXml();
                text += PARAM_ETAG;
            }
        } else {
            text += PARAM_TAG;
            text += params.toXml();
            text += PARAM_ETAG;
        }
        text += PARAMS_ETAG;
    }
    text += "</methodCall>";
    return text;
}

bool XmlRpcTextClient::parseReplyText(const std::string &reply, XmlRpcValue &result)
{
    // The library finds its tags anywhere in the text, comments and quoted
    // values included.
    checkXmlDepth(QByteArray::fromRawData(reply.data(), qsizetype(reply.size())), MaxXmlDepth, XmlTags::Anywhere);
    // parseResponse reads the body from _response; clearing the fault flag first keeps isFault()
    // about this reply only, since the same client object can parse many replies.
    _isFault = false;
    _response = reply;
    result.clear();
    return parseResponse(result);
}

void Quillora::DefaultErrorHandler::error(const char *message)
{
    throw Error(QString::fromUtf8(message));
}

void Quillora::DefaultErrorHandler::install()
{
    // The function-local statics keep the handler alive for the whole process, and call_once
    // registers it exactly once even when first calls race.
    static DefaultErrorHandler handler;
    static std::once_flag once;
    std::call_once(once, [] { XmlRpc::XmlRpcErrorHandler::setErrorHandler(&handler); });
}

XmlNode::~XmlNode()
{
    // The descendants are moved into one flat list and freed from there,
    // each with no children left.
    std::vector<XmlNode> pending = std::move(children);
    children.clear();
    // Each node's children are moved out before it is destroyed, so its own destructor finds an
    // empty vector and never recurses; for a chain 1000 levels deep the loop runs 1000 times with
    // pending holding at most one node.
    while (!pending.empty()) {
        XmlNode node = std::move(pending.back());
        pending.pop_back();
        for (XmlNode &child : node.children)
            pending.push_back(std::move(child));
        node.children.clear();
    }
}

std::unique_ptr<XmlNode> readXmlTree(const QByteArray &xml)
{
    QXmlStreamReader reader(xml);
    std::unique_ptr<XmlNode> root;
    // Pointers into the children vectors stay valid: only open.back() gets new children, and a
    // reallocation there moves only closed siblings, never an element still on this stack.
    std::vector<XmlNode *> open;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            XmlNode *node;
            if (open.empty()) {
                if (root)
                    break;  // a second root element: not part of the document
                root = std::make_unique<XmlNode>();
                node = root.get();
            } else {
                open.back()->children.emplace_back();
                node = &open.back()->children.back();
            }
            node->name = reader.name().toString();
            open.push_back(node);
            // The root alone is depth 1, so a document exactly MaxXmlDepth levels deep passes and
            // one level more throws.
            if (int(open.size()) > MaxXmlDepth)
                throw xmlTooDeep(MaxXmlDepth);
        } else if (token == QXmlStreamReader::EndElement) {
            if (!open.empty())
                open.pop_back();
        } else if (token == QXmlStreamReader::Characters && !open.empty()) {
            // Appended, so character data the reader splits into pieces or that surrounds child
            // elements ends up in one text: "a<b/>c" gives the outer element the text "ac".
            open.back()->text += reader.text();
        }
    }
    // Null when no start element was read, such as for empty input; a reader error after the root
    // stops the loop and returns the tree as read so far.
    return root;
}
