#include "XmlRpcText.h"

#include "Error.h"

#include <QXmlStreamReader>
#include <algorithm>
#include <cstring>
#include <mutex>

using XmlRpc::XmlRpcValue;

XmlRpcTextClient::XmlRpcTextClient() : XmlRpc::XmlRpcClient("localhost", 80, "/")
{
    Quillora::DefaultErrorHandler::install();
}

std::string XmlRpcTextClient::generateRequestText(const std::string &methodName,
                                                  const XmlRpcValue &params)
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
    checkXmlDepth(QByteArray::fromRawData(reply.data(), qsizetype(reply.size())));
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
    static DefaultErrorHandler handler;
    static std::once_flag once;
    std::call_once(once, [] { XmlRpc::XmlRpcErrorHandler::setErrorHandler(&handler); });
}

namespace {

[[noreturn]] void tooDeep(int maxDepth)
{
    throw Error(QStringLiteral("The reply is nested deeper than %1 levels; it was refused").arg(maxDepth));
}

} // namespace

void checkXmlDepth(const QByteArray &xml, int maxDepth)
{
    const char *p = xml.constData();
    const char *const end = p + xml.size();
    // Steps past the first occurrence of marker at or after from; end when none.
    const auto past = [end](const char *from, const char *marker) {
        const size_t n = std::strlen(marker);
        while (from + n <= end) {
            const char *hit = static_cast<const char *>(std::memchr(from, marker[0], size_t(end - from)));
            if (!hit || hit + n > end)
                break;
            if (std::memcmp(hit, marker, n) == 0)
                return hit + n;
            from = hit + 1;
        }
        return end;
    };
    int depth = 0;
    while (p < end) {
        p = static_cast<const char *>(std::memchr(p, '<', size_t(end - p)));
        if (!p)
            break;
        ++p;
        if (p < end && *p == '/') {
            depth = std::max(0, depth - 1);
            p = past(p, ">");
        } else if (end - p >= 3 && std::memcmp(p, "!--", 3) == 0) {
            p = past(p + 3, "-->");
        } else if (end - p >= 8 && std::memcmp(p, "![CDATA[", 8) == 0) {
            p = past(p + 8, "]]>");
        } else if (p < end && (*p == '?' || *p == '!')) {
            p = past(p, ">");
        } else {
            // A start tag: up to its ">" outside quoted values; "/>" closes it.
            char quote = 0;
            char last = 0;
            while (p < end && (quote || *p != '>')) {
                if (quote) {
                    if (*p == quote)
                        quote = 0;
                } else if (*p == '"' || *p == '\'') {
                    quote = *p;
                }
                last = *p++;
            }
            if (p < end)
                ++p;
            if (last != '/' && ++depth > maxDepth)
                tooDeep(maxDepth);
        }
    }
}

XmlNode::~XmlNode()
{
    // The descendants are moved into one flat list and freed from there,
    // each with no children left.
    std::vector<XmlNode> pending = std::move(children);
    children.clear();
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
            if (int(open.size()) > MaxXmlDepth)
                tooDeep(MaxXmlDepth);
        } else if (token == QXmlStreamReader::EndElement) {
            if (!open.empty())
                open.pop_back();
        } else if (token == QXmlStreamReader::Characters && !open.empty()) {
            open.back()->text += reader.text();
        }
    }
    return root;
}
