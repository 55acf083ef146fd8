/*
 * Writes a report document to disk as OpenDocument text, PDF or a single HTML page, and writes a
 * rospis built from a storage folder. WriteReport picks the writer by format, and each writer
 * returns an empty string on success or the text to show the user. WriteRospisFile turns that text
 * into a TStoreError. The ODT is put together by hand: OdtContent collects the pictures it meets,
 * and WriteOdt then packs them into the archive and lists them in the manifest. PDF and HTML both
 * go through ReportHtml, with a callback that turns each picture path into an image source.
 */
#include "reports/ReportFiles.h"

#include "gedcom/Zip.h"
#include "reports/logic/ReportHtml.h"
#include "store/Ascii.h"
#include "store/StoreError.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>
#include <QUrl>

#include <map>
#include <memory>

namespace {

// The one failure text the writers give when the bytes could not be put at the path.
QString WriteFailure(const QString &path)
{
    return QStringLiteral("Не удалось записать файл «%1».").arg(path);
}

// QSaveFile writes to a temporary file and replaces the path only on commit, so an open, write or
// commit failure leaves any earlier file at the path as it was. A short write counts as a failure
// too.
QString SaveBytes(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return WriteFailure(path);
    return {};
}

// Texts and attribute values in the ODT XML get the same escaping the HTML report uses.
std::string Xml(std::string_view text)
{
    return HtmlEscaped(text);
}

// The OpenDocument text: paragraph styles for the title, the колена, the
// body and the footnotes; bold as an automatic text style.
const char *const OdtNamespaces =
    " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
    " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\""
    " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
    " xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\""
    " xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\""
    " xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\""
    " xmlns:xlink=\"http://www.w3.org/1999/xlink\""
    " xmlns:dc=\"http://purl.org/dc/elements/1.1/\""
    " xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\""
    " office:version=\"1.3\"";

// The names of the paragraph styles declared here (Text_20_body, Title, Heading_20_1, Footnote)
// are the ones OdtContent writes, so renaming one here means renaming it there as well.
std::string OdtStyles()
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-styles";
    xml += OdtNamespaces;
    xml += "><office:styles>"
           "<style:default-style style:family=\"paragraph\"><style:paragraph-properties fo:margin-bottom=\"0.2cm\"/>"
           "<style:text-properties style:font-name=\"Liberation Serif\" fo:font-family=\"'Liberation Serif'\""
           " fo:font-size=\"12pt\" fo:language=\"ru\" fo:country=\"RU\"/></style:default-style>"
           "<style:style style:name=\"Standard\" style:family=\"paragraph\" style:class=\"text\"/>"
           "<style:style style:name=\"Text_20_body\" style:display-name=\"Text body\" style:family=\"paragraph\""
           " style:parent-style-name=\"Standard\" style:class=\"text\">"
           "<style:paragraph-properties fo:margin-top=\"0cm\" fo:margin-bottom=\"0.25cm\" fo:text-align=\"justify\"/>"
           "</style:style>"
           "<style:style style:name=\"Title\" style:family=\"paragraph\" style:parent-style-name=\"Standard\""
           " style:class=\"chapter\"><style:paragraph-properties fo:text-align=\"center\" fo:margin-bottom=\"0.5cm\"/>"
           "<style:text-properties fo:font-size=\"20pt\" fo:font-weight=\"bold\"/></style:style>"
           "<style:style style:name=\"Heading_20_1\" style:display-name=\"Heading 1\" style:family=\"paragraph\""
           " style:parent-style-name=\"Standard\" style:next-style-name=\"Text_20_body\" style:default-outline-level=\"1\""
           " style:class=\"text\"><style:paragraph-properties fo:margin-top=\"0.5cm\" fo:margin-bottom=\"0.25cm\""
           " fo:keep-with-next=\"always\"/><style:text-properties fo:font-size=\"16pt\" fo:font-weight=\"bold\"/>"
           "</style:style>"
           "<style:style style:name=\"Footnote\" style:family=\"paragraph\" style:parent-style-name=\"Standard\""
           " style:class=\"extra\"><style:text-properties fo:font-size=\"10pt\"/></style:style>"
           "</office:styles></office:document-styles>\n";
    return xml;
}

// A photo to embed, known by its archive entry name and the file it is read from.
struct TOdtPicture {
    std::string Name;  // inside the archive
    std::string Path;  // on disk
};

// Builds content.xml and appends each distinct readable picture to pictures, in order of first
// use. Blocks become paragraphs or headings; runs become footnotes, bookmarks, links and bold
// spans.
std::string OdtContent(const TReportDocument &document, std::vector<TOdtPicture> &pictures)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content";
    xml += OdtNamespaces;
    xml += "><office:automatic-styles><style:style style:name=\"Bold\" style:family=\"text\">"
           "<style:text-properties fo:font-weight=\"bold\" style:font-weight-asian=\"bold\""
           " style:font-weight-complex=\"bold\"/></style:style></office:automatic-styles>"
           "<office:body><office:text>\n";
    // Counted over the whole document, so the footnote ids ftn1, ftn2 and so on stay unique across
    // blocks.
    int notes = 0;
    std::map<std::string, std::string> stored;  // a photo named twice is stored once
    for (const TReportBlock &block : document.Blocks) {
        if (block.Kind == TReportBlockKind::Picture) {
            QImageReader reader(QString::fromStdString(block.Picture));
            const QSize size = reader.size();
            // A picture whose size cannot be read gets neither a paragraph nor an archive entry.
            if (!size.isValid() || size.isEmpty())
                continue;
            // On a path's first use the map gives an empty name, so a name is made then; a later
            // block with the same path reuses it. The first picture becomes Pictures/1.jpg, the
            // second Pictures/2.jpg.
            std::string &name = stored[block.Picture];
            if (name.empty()) {
                name = "Pictures/" + std::to_string(pictures.size() + 1) + ".jpg";
                pictures.push_back({name, block.Picture});
            }
            // Four centimetres on the longer side.
            const double scale = 4.0 / std::max(size.width(), size.height());
            xml += "<text:p text:style-name=\"Text_20_body\"><draw:frame text:anchor-type=\"as-char\" svg:width=\"" +
                   std::to_string(size.width() * scale) + "cm\" svg:height=\"" + std::to_string(size.height() * scale) +
                   "cm\"><draw:image xlink:href=\"" + name +
                   "\" xlink:type=\"simple\" xlink:show=\"embed\" xlink:actuate=\"onLoad\"/></draw:frame></text:p>\n";
            continue;
        }
        // Body paragraph by default. A title changes only the style, while a heading also changes
        // the element, so the closing tag is kept apart from the opening one.
        std::string tag = "text:p text:style-name=\"Text_20_body\"";
        std::string end = "text:p";
        if (block.Kind == TReportBlockKind::Title) {
            tag = "text:p text:style-name=\"Title\"";
        } else if (block.Kind == TReportBlockKind::Heading) {
            tag = "text:h text:style-name=\"Heading_20_1\" text:outline-level=\"1\"";
            end = "text:h";
        }
        xml += "<" + tag + ">";
        for (const TReportRun &run : block.Runs) {
            // A run that carries a note becomes only a footnote whose body is the note text; the
            // run's text, anchor, link and bold are not written.
            if (!run.Note.empty()) {
                const std::string number = std::to_string(++notes);
                xml += "<text:note text:id=\"ftn" + number + "\" text:note-class=\"footnote\"><text:note-citation>" +
                       number + "</text:note-citation><text:note-body><text:p text:style-name=\"Footnote\">" +
                       Xml(run.Note) + "</text:p></text:note-body></text:note>";
                continue;
            }
            // Anchors become bookmarks, and links point to "#" plus the name, so a link jumps to
            // the bookmark of the same name inside the document.
            if (!run.Anchor.empty())
                xml += "<text:bookmark text:name=\"" + Xml(run.Anchor) + "\"/>";
            if (!run.Link.empty())
                xml += "<text:a xlink:type=\"simple\" xlink:href=\"#" + Xml(run.Link) + "\">";
            if (run.Bold)
                xml += "<text:span text:style-name=\"Bold\">";
            xml += Xml(run.Text);
            if (run.Bold)
                xml += "</text:span>";
            if (!run.Link.empty())
                xml += "</text:a>";
        }
        xml += "</" + end + ">\n";
    }
    xml += "</office:text></office:body></office:document-content>\n";
    return xml;
}

// The content is built first because only it finds the pictures, and the manifest has to list each
// of them.
QString WriteOdt(const TReportDocument &document, const QString &path)
{
    std::vector<TOdtPicture> pictures;
    const std::string content = OdtContent(document, pictures);
    std::string manifest =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\""
        " manifest:version=\"1.3\">\n"
        " <manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.3\""
        " manifest:media-type=\"application/vnd.oasis.opendocument.text\"/>\n"
        " <manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>\n"
        " <manifest:file-entry manifest:full-path=\"styles.xml\" manifest:media-type=\"text/xml\"/>\n"
        " <manifest:file-entry manifest:full-path=\"meta.xml\" manifest:media-type=\"text/xml\"/>\n";
    for (const TOdtPicture &picture : pictures)
        manifest += " <manifest:file-entry manifest:full-path=\"" + picture.Name +
                    "\" manifest:media-type=\"image/jpeg\"/>\n";
    manifest += "</manifest:manifest>\n";
    std::string meta = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-meta";
    meta += OdtNamespaces;
    meta += "><office:meta><meta:generator>Kinlore</meta:generator><dc:title>" + Xml(document.Title) +
            "</dc:title><dc:language>ru-RU</dc:language></office:meta></office:document-meta>\n";
    // An exception from the zip writer becomes the returned user text instead of escaping the
    // function.
    try {
        gedcom::TZipWriter zip(path.toStdString());
        // The type comes first and uncompressed, so that it can be recognised from its first bytes.
        zip.AddBytes("mimetype", "application/vnd.oasis.opendocument.text");
        zip.AddBytes("content.xml", content);
        zip.AddBytes("styles.xml", OdtStyles());
        zip.AddBytes("meta.xml", meta);
        for (const TOdtPicture &picture : pictures)
            zip.AddFile(picture.Name, picture.Path);
        zip.AddBytes("META-INF/manifest.xml", manifest);
        zip.Commit();
    } catch (const std::exception &e) {
        return QString::fromStdString(UserErrorText(e));
    }
    return {};
}

// Turns the report HTML into a QTextDocument and prints it to an A4 portrait PDF in memory, with
// margins of 20, 20, 15 and 20 mm, and then saves it through SaveBytes.
QString WritePdf(const TReportDocument &document, const QString &path)
{
    // The fonts need a GUI application: from the command line, one without a display.
    std::unique_ptr<QGuiApplication> application;
    // Static because QGuiApplication keeps references to argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "kinlore";
    static char *argv[] = {name, nullptr};
    // An application is made only when none exists, and it is destroyed when WritePdf returns.
    if (!QCoreApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        application = std::make_unique<QGuiApplication>(argc, argv);
    }
    QTextDocument text;
    std::map<std::string, std::string> sources;
    const std::string html = ReportHtml(document, [&](const std::string &picture) {
        // A picture seen for the first time gets the source name "picture:" followed by the map's
        // size after insertion, so the first picture is picture:1. Each image is loaded and added
        // as a resource once.
        std::string &source = sources[picture];
        if (source.empty()) {
            source = "picture:" + std::to_string(sources.size());
            const QImage image(QString::fromStdString(picture));
            if (image.isNull())
                return std::string();
            // The resource is the image scaled to fit 160×160 pixels with its aspect ratio kept.
            text.addResource(QTextDocument::ImageResource, QUrl(QString::fromStdString(source)),
                             image.scaled(160, 160, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        }
        return source;
    });
    text.setHtml(QString::fromStdString(html));
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter pdf(&buffer);
        pdf.setCreator(QStringLiteral("kinlore"));
        pdf.setTitle(QString::fromStdString(document.Title));
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(20, 20, 15, 20),
                                      QPageLayout::Millimeter));
        text.print(&pdf);
    }
    // Empty bytes mean nothing was printed, so no file is written.
    if (bytes.isEmpty())
        return WriteFailure(path);
    return SaveBytes(path, bytes);
}

// Each picture is read whole and given as a base64 data URL. A file that cannot be opened gives an
// empty source.
QString WriteHtml(const TReportDocument &document, const QString &path)
{
    // The photos go inside the page, so that it stays one file to pass on.
    const std::string html = ReportHtml(document, [](const std::string &picture) {
        QFile file(QString::fromStdString(picture));
        if (!file.open(QIODevice::ReadOnly))
            return std::string();
        return "data:image/jpeg;base64," + file.readAll().toBase64().toStdString();
    });
    return SaveBytes(path, QByteArray::fromStdString(html));
}

}  // namespace

// Matches without regard to ASCII case, so "PDF" and "Htm" are accepted. An unknown name gives
// nullopt.
std::optional<TReportFormat> ReportFormatNamed(std::string_view name)
{
    const std::string lower = AsciiLower(name);
    if (lower == "odt")
        return TReportFormat::Odt;
    if (lower == "pdf")
        return TReportFormat::Pdf;
    if (lower == "html" || lower == "htm")
        return TReportFormat::Html;
    return std::nullopt;
}

// Html and any value outside the enumerators both end at the return after the switch.
const char *ReportFormatExtension(TReportFormat format)
{
    switch (format) {
    case TReportFormat::Odt: return "odt";
    case TReportFormat::Pdf: return "pdf";
    case TReportFormat::Html: break;
    }
    return "html";
}

// Any format other than Odt or Pdf, including a value outside the enumerators, writes HTML.
QString WriteReport(const TReportDocument &document, TReportFormat format, const QString &path)
{
    switch (format) {
    case TReportFormat::Odt: return WriteOdt(document, path);
    case TReportFormat::Pdf: return WritePdf(document, path);
    case TReportFormat::Html: break;
    }
    return WriteHtml(document, path);
}

std::size_t WriteRospisFile(const std::string &storagePath, const std::string &person, const TRospisOptions &options,
                            TReportFormat format, const QString &path)
{
    // A rospis without entries is taken to mean that the storage folder has no card of that
    // person.
    const TRospis rospis = BuildRospis(StorageReportReader(storagePath), person, options);
    if (rospis.Entries.empty())
        throw TStoreError("В папке «" + storagePath + "» нет карточки «" + person + "».");
    // A writer's failure text is thrown as a TStoreError. On success the function returns the
    // number of entries written.
    const QString failure = WriteReport(RospisDocument(rospis, options), format, path);
    if (!failure.isEmpty())
        throw TStoreError(failure.toStdString());
    return rospis.Entries.size();
}
