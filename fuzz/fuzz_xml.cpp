// Scans arbitrary bytes as XML, once plain, once with attribute splitting and events that
// reject and free elements, and once as a package part (UTF-8, tails kept), then walks and
// frees the tree.
#include "core/Documents/XmlEngine.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    {
        qv::TSMXMLEngine xml;
        xml.MaxItems = 100000;
        xml.LoadFromBytes(bytes);
        if (qv::TSMXMLItem *item = xml.GetItemByTag(nullptr, QStringLiteral("w:t")))
            (void)item->GetTagValue();
        if (qv::TSMXMLItem *item = xml.RootItem()->GetChild(QStringLiteral("a"), true))
            item->ProcessAttributes();
    }
    {
        qv::TSMXMLEngine xml;
        xml.MaxItems = 100000;
        xml.AttributesAutoProcess = true;
        int seen = 0;
        xml.OnTag = [&](qv::TSMXMLEngine *, qv::TSMXMLItem *, const QString &name, const QString &value,
                        const QString &, bool &accept) {
            (void)qv::TSMXMLItem::ReplaceEntities(value);
            accept = !name.startsWith(QLatin1Char('x'));
        };
        xml.OnAfterTag = [&](qv::TSMXMLEngine *, qv::TSMXMLItem *&node, bool &cancel) {
            if (node->TagName == QLatin1String("p")) {
                delete node;
                node = nullptr;
            }
            cancel = ++seen > 50000;
        };
        xml.LoadFromBytes(bytes);
    }
    {
        // A package part: UTF-8 unless a byte-order mark says otherwise, scanned as its bytes.
        qv::TSMXMLEngine xml;
        xml.MaxItems = 100000;
        xml.KeepTailText = true;
        xml.AttributesAutoProcess = true;
        xml.OnAfterTag = [](qv::TSMXMLEngine *, qv::TSMXMLItem *&node, bool &) {
            (void)node->GetTagValue();
            if (node->TagName == QLatin1String("p")) {
                delete node;
                node = nullptr;
            }
        };
        xml.LoadFromPart(bytes);
    }
    return 0;
}
