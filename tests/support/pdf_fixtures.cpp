#include "support/pdf_fixtures.hpp"

#include <stdexcept>
#include <string>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace ondrel::testing {

namespace {

QPDFObjectHandle media_box(int width) { return QPDFObjectHandle::parse("[0 0 " + std::to_string(width) + " 100]"); }

void write(QPDF& q, const std::filesystem::path& path) {
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    QPDFWriter w(q, path.c_str());
    w.setStaticID(true);
    w.write();
}

}  // namespace

void write_pdf(const std::filesystem::path& path, const std::vector<int>& widths) {
    QPDF q;
    q.emptyPDF();
    QPDFPageDocumentHelper pages(q);
    for (int w : widths) {
        auto page = QPDFObjectHandle::newDictionary();
        page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
        page.replaceKey("/MediaBox", media_box(w));
        page.replaceKey("/Resources", QPDFObjectHandle::newDictionary());
        pages.addPage(QPDFPageObjectHelper(q.makeIndirectObject(page)), false);
    }
    write(q, path);
}

void write_pdf_naming_its_page_tree(const std::filesystem::path& path, const std::vector<int>& widths, bool direct) {
    write_pdf(path, widths);
    QPDF q;
    q.processFile(path.c_str());
    auto root = q.getRoot();
    auto tree = root.getKey("/Pages");
    if (direct) {
        auto holder = QPDFObjectHandle::newDictionary();
        holder.replaceKey("/Tree", tree);
        root.replaceKey("/Extra", holder);
    } else {
        root.replaceKey("/Extra", tree);
    }
    const auto temp = path.string() + ".extra";
    write(q, temp);
    std::filesystem::rename(temp, path);
}

void write_nested_pdf(const std::filesystem::path& path, const std::vector<PageGroup>& groups) {
    QPDF q;
    q.emptyPDF();
    auto root = q.getRoot().getKey("/Pages");
    auto root_kids = QPDFObjectHandle::newArray();
    int total = 0;
    for (const auto& g : groups) {
        auto node = q.makeIndirectObject(QPDFObjectHandle::newDictionary());
        node.replaceKey("/Type", QPDFObjectHandle::newName("/Pages"));
        node.replaceKey("/Parent", root);
        node.replaceKey("/MediaBox", media_box(g.width));
        node.replaceKey("/Rotate", QPDFObjectHandle::newInteger(g.rotate));
        node.replaceKey("/Resources", QPDFObjectHandle::newDictionary());
        auto kids = QPDFObjectHandle::newArray();
        for (int i = 0; i < g.pages; ++i) {
            auto page = q.makeIndirectObject(QPDFObjectHandle::newDictionary());
            page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
            page.replaceKey("/Parent", node);
            kids.appendItem(page);
        }
        node.replaceKey("/Kids", kids);
        node.replaceKey("/Count", QPDFObjectHandle::newInteger(g.pages));
        root_kids.appendItem(node);
        total += g.pages;
    }
    root.replaceKey("/Kids", root_kids);
    root.replaceKey("/Count", QPDFObjectHandle::newInteger(total));
    write(q, path);
}

void write_text_pdf(const std::filesystem::path& path, const std::vector<std::string>& texts, bool object_streams) {
    QPDF q;
    q.emptyPDF();
    QPDFPageDocumentHelper pages(q);
    for (const auto& text : texts) {
        auto page = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 200 100] /Resources << >> >>");
        page.replaceKey("/Contents", QPDFObjectHandle::newStream(&q, "BT (" + text + ") Tj ET"));
        pages.addPage(QPDFPageObjectHelper(q.makeIndirectObject(page)), false);
    }
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    QPDFWriter w(q, path.c_str());
    w.setStaticID(true);
    if (object_streams) w.setObjectStreamMode(qpdf_o_generate);
    w.write();
}

std::string drawn_text(const std::string& content) {
    const auto open = content.find('(');
    if (open == std::string::npos) return {};
    const auto close = content.find(')', open);
    return close == std::string::npos ? std::string() : content.substr(open + 1, close - open - 1);
}

std::vector<std::string> page_texts(const std::filesystem::path& path) {
    QPDF q;
    q.processFile(path.c_str());
    std::vector<std::string> out;
    for (auto page : q.getAllPages()) {
        const auto data = page.getKey("/Contents").getStreamData(qpdf_dl_generalized);
        out.push_back(drawn_text(std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize())));
    }
    return out;
}

std::vector<int> page_widths(const std::filesystem::path& path) {
    QPDF q;
    q.processFile(path.c_str());
    std::vector<int> out;
    for (auto page : q.getAllPages()) {
        auto box = QPDFPageObjectHelper(page).getAttribute("/MediaBox", false);
        if (!box.isArray()) throw std::runtime_error("page without a media box");
        out.push_back(static_cast<int>(box.getArrayItem(2).getNumericValue()));
    }
    return out;
}

std::vector<int> page_rotations(const std::filesystem::path& path) {
    QPDF q;
    q.processFile(path.c_str());
    std::vector<int> out;
    for (auto page : q.getAllPages()) {
        auto r = QPDFPageObjectHelper(page).getAttribute("/Rotate", false);
        out.push_back(r.isInteger() ? static_cast<int>(r.getIntValue()) : 0);
    }
    return out;
}

std::vector<int> own_rotations(const std::filesystem::path& path) {
    QPDF q;
    q.processFile(path.c_str());
    std::vector<int> out;
    for (auto page : q.getAllPages()) {
        auto r = page.getKey("/Rotate");
        out.push_back(r.isInteger() ? static_cast<int>(r.getIntValue()) : -1);
    }
    return out;
}

std::string pdf_version(const std::filesystem::path& path) {
    QPDF q;
    q.processFile(path.c_str());
    return q.getPDFVersion();
}

}  // namespace ondrel::testing
