// The reader: every line read and checked in one pass, blocks made into nodes, the sink told of
// each control as its lines are read.
#include <algorithm>
#include <array>
#include <map>
#include <unordered_map>
#include <utility>

#include "formfile/encoding_check.h"
#include "formfile/form_file.h"
#include "formfile/form_internal.h"

namespace formfile {

using namespace detail;

namespace {

// keyword: ASCII letters in lower case.
bool IsOnly(std::string_view text, std::string_view keyword) {
    return IsWord(TrimBlanks(text), keyword);
}

// Splits at each LF, a CR before it belonging to the terminator, as SplitLines does.
std::vector<LineView> SplitViews(std::string_view bytes) {
    std::vector<LineView> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t lf = bytes.find('\n', start);
        if (lf == std::string_view::npos) {
            lines.push_back({bytes.substr(start), {}});
            break;
        }
        std::size_t end = lf;
        if (end > start && bytes[end - 1] == '\r') --end;
        lines.push_back({bytes.substr(start, end - start), bytes.substr(end, lf + 1 - end)});
        start = lf + 1;
    }
    return lines;
}

}  // namespace

class FormParser {
  public:
    FormParser(std::shared_ptr<const std::string> bytes, std::string fileName, ParseOptions options)
        : bytes_(std::move(bytes)),
          text_(*bytes_),
          fileName_(std::move(fileName)),
          options_(options),
          doubleByte_(IsDoubleByte(options.codePage)),
          sink_(options.sink),
          hasNul_(false) {
        CheckFormSize(bytes_->size(), fileName_);
        Load();
    }

    static FormFile Read(std::shared_ptr<const std::string> bytes, std::string fileName,
                         ParseOptions options) {
        return FormParser(std::move(bytes), std::move(fileName), options).Run();
    }

    FormFile Run() {
        FormFile file;
        file.fileName_ = fileName_;
        file.codePage_ = options_.codePage;
        file.bytes_ = bytes_;
        RefuseUtf16(text_, fileName_, "form");
        CheckLineEnds();
        CheckNotModule();
        while (!AtEnd() && !IsKeyword(line_.text, "begin")) {
            file.header_.push_back(line_);
            Advance();
        }
        if (AtEnd()) Fail(EndLine(), "expected 'Begin' before end of file");
        file.root_ = ParseControl(nullptr, file.nextId_);
        const std::size_t rootEnd = pos_;
        file.trailer_ = SplitViews(text_.substr(at_));
        CheckNoStrayEnd(file.trailer_, rootEnd);
        CheckIndexes();
        return file;
    }

  private:
    // The lines are read one at a time, in place: line_ is line pos_ (0-based), which starts at
    // byte at_ of the file.
    bool AtEnd() const noexcept { return at_ >= text_.size(); }
    void Load() noexcept {
        if (AtEnd()) {
            line_ = {};
            next_ = at_;
            return;
        }
        // A NUL is looked for on the way to the line's end.
        std::size_t lf = FindEither(text_, at_, '\n', '\0');
        hasNul_ = false;
        while (lf != std::string_view::npos && text_[lf] == '\0') {
            hasNul_ = true;
            lf = FindEither(text_, lf + 1, '\n', '\0');
        }
        if (lf == std::string_view::npos) {
            line_ = {text_.substr(at_), {}};
            next_ = text_.size();
            return;
        }
        std::size_t end = lf;
        if (end > at_ && text_[end - 1] == '\r') --end;
        line_ = {text_.substr(at_, end - at_), text_.substr(end, lf + 1 - end)};
        next_ = lf + 1;
    }
    void Advance() noexcept {
        at_ = next_;
        ++pos_;
        Load();
    }

    // Lines end in LF or CR LF. A file whose first line break is a lone CR (old Mac editors)
    // would read as one line that VB cannot load either; say so rather than "expected Begin".
    // A CR at the end of a line (CR CR LF) and one inside a later value are kept.
    void CheckLineEnds() const {
        if (AtEnd()) return;
        std::string_view first = line_.text;
        for (std::size_t cr = first.find('\r'); cr != std::string::npos;
             cr = first.find('\r', cr + 1))
            if (cr + 1 < first.size() && first[cr + 1] != '\r')
                Fail(1, "CR-only line ends: lines must end in CR LF or LF");
    }

    // A standard or class module opened as a form: name it, rather than failing on its
    // first line (a class module's header even has a `BEGIN` block without a name).
    void CheckNotModule() const {
        std::size_t start = 0;
        for (int lineNo = 1; start < text_.size(); ++lineNo) {
            std::size_t lf = text_.find('\n', start);
            const bool broken = lf != std::string_view::npos;
            if (!broken) lf = text_.size();
            std::string_view line = text_.substr(start, lf - start);
            if (broken && !line.empty() && line.back() == '\r') line.remove_suffix(1);
            start = lf + 1;
            std::string_view text = TrimBlanks(line);
            if (text.empty()) continue;
            std::string_view token = FirstToken(text);
            bool module = EqualsNoCase(token, "Attribute");
            bool classModule = false;
            if (EqualsNoCase(token, "VERSION")) {
                std::size_t last = text.find_last_of(" \t");
                classModule =
                    last != std::string_view::npos && EqualsNoCase(text.substr(last + 1), "CLASS");
            }
            if (module || classModule)
                Fail(lineNo, module ? "not a form file (a standard module)"
                                    : "not a form file (a class module)");
            return;
        }
    }

    // After the form's last End come the Attribute lines and the code; an End before them
    // closes nothing, and VB refuses the file.
    void CheckNoStrayEnd(const std::vector<LineView>& trailer, std::size_t rootEnd) const {
        for (std::size_t i = 0; i < trailer.size(); ++i) {
            std::string_view text = trailer[i].text;
            if (TrimBlanks(text).empty()) continue;
            if (IsOnly(text, "end") || IsOnly(text, "endproperty"))
                Fail(static_cast<int>(rootEnd + i) + 1, "stray '" + std::string(TrimBlanks(text)) +
                                                            "' after the form's last 'End' (line " +
                                                            std::to_string(rootEnd) + ")");
            return;
        }
    }

    // VB keeps no NUL in a name or a property; a NUL is a damaged file, not data.
    void CheckNoNul(int lineNo, std::string_view text) const {
        std::size_t nul = text.find('\0');
        if (nul == std::string_view::npos) return;
        std::string_view token = FirstToken(text);
        if (IsKeyword(text, "begin")) Fail(lineNo, "NUL byte in a control's type or name");
        if (IsKeyword(text, "beginproperty")) Fail(lineNo, "NUL byte in a property group's name");
        std::size_t eq = text.find('=');
        if (eq == std::string_view::npos || nul < eq || token.find('\0') != std::string::npos)
            Fail(lineNo, "NUL byte in a property name");
        Fail(lineNo, "NUL byte in the value of " +
                         QuoteToken(TrimBlanks(text.substr(0, eq)), options_.codePage));
    }

    // keyword: ASCII letters in lower case.
    bool IsKeyword(std::string_view text, std::string_view keyword) const {
        return IsWord(FirstToken(text), keyword) && text.find('=') == std::string_view::npos;
    }

    // The line after the last: the file's lines, one more when the last one ends in a break.
    int EndLine() const {
        int n = static_cast<int>(pos_);
        return (text_.empty() || text_.back() == '\n') ? n + 1 : n;
    }

    [[noreturn]] void Fail(int line, const std::string& message) const {
        throw Error(fileName_, line, message);
    }

    std::unique_ptr<Node> NewNode(NodeKind kind, Node* parent) const {
        auto node = std::make_unique<Node>(kind, options_.codePage);
        node->parent_ = parent;
        node->SetHeadLine(line_);
        return node;
    }

    // Counts one more level of nesting for the block that starts on the current line.
    void Nest() {
        if (++depth_ > kMaxNesting)
            Fail(static_cast<int>(pos_) + 1,
                 "blocks nested more than " + std::to_string(kMaxNesting) + " levels deep");
    }

    std::unique_ptr<Node> ParseControl(Node* parent, std::uint32_t& nextId) {
        Nest();
        auto node = NewNode(NodeKind::Control, parent);
        std::string_view text = node->Head().text;
        int beginLine = static_cast<int>(pos_) + 1;
        if (hasNul_) CheckNoNul(beginLine, text);
        std::size_t p = SkipBlanks(text, SkipToken(text, SkipBlanks(text, 0)));
        std::size_t typeEnd = SkipToken(text, p);
        node->SetType(text.substr(p, typeEnd - p));
        std::size_t nameBegin = SkipBlanks(text, typeEnd);
        std::size_t nameEnd = SkipToken(text, nameBegin);
        node->block_->nameAt = static_cast<std::uint32_t>(nameBegin);
        node->block_->nameSize = static_cast<std::uint32_t>(nameEnd - nameBegin);
        if (node->Type().empty() || node->Name().empty())
            Fail(beginLine, "expected control type and name after 'Begin'");
        if (SkipBlanks(text, nameEnd) != text.size())
            Fail(beginLine, "unexpected text after control name " +
                                QuoteToken(node->Name(), options_.codePage));
        node->block_->id = nextId++;
        Advance();
        ParseBody(*node, beginLine, nextId);
        --depth_;
        return node;
    }

    std::unique_ptr<Node> ParseGroup(Node* parent, std::uint32_t& nextId) {
        Nest();
        auto node = NewNode(NodeKind::Group, parent);
        std::string_view text = node->Head().text;
        int beginLine = static_cast<int>(pos_) + 1;
        if (hasNul_) CheckNoNul(beginLine, text);
        std::size_t p = SkipBlanks(text, SkipToken(text, SkipBlanks(text, 0)));
        std::size_t nameEnd = SkipToken(text, p);
        node->SetName(text.substr(p, nameEnd - p));
        std::size_t guidBegin = SkipBlanks(text, nameEnd);
        node->SetType(text.substr(guidBegin, SkipToken(text, guidBegin) - guidBegin));
        if (node->Name().empty()) Fail(beginLine, "expected property name after 'BeginProperty'");
        Advance();
        ParseBody(*node, beginLine, nextId);
        --depth_;
        return node;
    }

    // Reads children up to the block's own End / EndProperty, which becomes its tail. Every
    // line is checked, but only blocks become nodes: the block keeps where its lines are, and
    // makes them into nodes when they are asked for. The blocks gather on one stack shared by
    // every level and move into the block at its end, in a list of the size they need.
    void ParseBody(Node& node, int beginLine, std::uint32_t& nextId) {
        bool group = node.kind_ == NodeKind::Group;
        using namespace std::string_view_literals;
        const std::string_view closer = group ? "endproperty"sv : "end"sv;
        const std::string_view other = group ? "end"sv : "endproperty"sv;
        PropertiesSeen seen(node, beginLine);
        if (sink_ && seen.control) Pend(node);
        const std::size_t first = children_.size();
        Node::Block& block = *node.block_;
        block.origin = node.head_;
        block.bodyAt =
            static_cast<std::uint32_t>(at_ - static_cast<std::size_t>(block.origin - text_.data()));
        while (!AtEnd()) {
            std::string_view text = line_.text;
            int lineNo = static_cast<int>(pos_) + 1;
            if (hasNul_) CheckNoNul(lineNo, text);
            const std::size_t lead = SkipBlanks(text, 0);
            // Only a line that starts with B or E can be a block's Begin or End: most are
            // property lines, and the keyword checks each scan the line.
            const char letter = lead < text.size() ? static_cast<char>(text[lead] | 0x20) : '\0';
            if (lead == text.size()) {
                Advance();
            } else if (letter != 'b' && letter != 'e') {
                AddProperty(node, seen, lineNo, lead);
            } else if (IsWord(TrimBlanks(text.substr(lead)), closer)) {
                const std::size_t originAt = static_cast<std::size_t>(block.origin - text_.data());
                block.bodyEndAt = static_cast<std::uint32_t>(at_ - originAt);
                node.SetTailLine(line_);
                Advance();
                block.endAt = static_cast<std::uint32_t>(at_ - originAt);
                block.lazy = true;
                if (seen.control && !seen.afterControl) Hand();
                if (Indent(node.Head().text) != Indent(node.Tail().text))
                    misclosed_.push_back(beginLine);
                auto& children = block.children;
                children.reserve(children_.size() - first);
                for (std::size_t i = first; i < children_.size(); ++i)
                    children.push_back(std::move(children_[i]));
                children_.resize(first);
                return;
            } else if (IsWord(TrimBlanks(text.substr(lead)), other)) {
                if (group) Fail(lineNo, "expected 'EndProperty' before 'End'");
                Fail(lineNo, "'EndProperty' without 'BeginProperty'");
            } else if (IsKeyword(text, "beginproperty")) {
                auto child = ParseGroup(&node, nextId);
                children_.push_back(std::move(child));
            } else if (IsKeyword(text, "begin")) {
                if (group) Fail(lineNo, "expected 'EndProperty' before 'Begin'");
                // The control's own lines are all read, unless one comes after this block.
                if (!seen.afterControl) Hand();
                seen.afterControl = true;
                auto child = ParseControl(&node, nextId);
                children_.push_back(std::move(child));
            } else {
                AddProperty(node, seen, lineNo, lead);
            }
        }
        // The block that is never closed: where an End inside it sits at another indent than
        // its Begin, that End was meant for an outer block, and the missing End is the inner
        // block's; without indents to go by, the innermost block open at the end of the file.
        int unclosed = beginLine;
        for (int line : misclosed_)
            if (line > beginLine) {
                unclosed = line;
                break;
            }
        Fail(unclosed, std::string("'") + (group ? "BeginProperty" : "Begin") +
                           "' never closed: expected '" + (group ? "EndProperty" : "End") +
                           "' before end of file");
    }

    static std::string_view Indent(std::string_view text) {
        return text.substr(0, SkipBlanks(text, 0));
    }

    // The property lines of one control that VB holds only once: all of an intrinsic control's,
    // and the extender's of an ActiveX control (its own properties are the control's affair).
    // A second line would be ignored by the reader's lookups and then take over once the first
    // is edited away.
    struct PropertiesSeen {
        PropertiesSeen(const Node& node, int begin)
            : control(node.IsControl()), intrinsic(node.IsIntrinsic()), beginLine(begin) {}
        bool control;
        bool intrinsic;
        int beginLine;
        bool afterControl = false;  // a control block inside it was read
        bool indexed = false;       // an Index line was read
        static constexpr std::size_t kFew = 16;
        std::array<std::pair<std::string_view, int>, kFew> few;  // linear while small
        std::size_t fewCount = 0;
        std::unordered_map<std::string, int> many;  // folded name -> line
    };

    void CheckOnce(PropertiesSeen& seen, std::string_view name, int lineNo) {
        if (!seen.control || (!seen.intrinsic && !IsExtenderProperty(name))) return;
        int first = 0;
        if (seen.fewCount < PropertiesSeen::kFew) {
            for (std::size_t i = 0; i < seen.fewCount; ++i) {
                const auto& [other, line] = seen.few[i];
                // Names of other sizes or first letters differ without a look at the rest.
                if (other.size() == name.size() && (other[0] | 0x20) == (name[0] | 0x20) &&
                    EqualsNoCase(other, name, options_.codePage))
                    first = line;
            }
            if (!first) seen.few[seen.fewCount++] = {name, lineNo};
        } else {
            if (seen.many.empty())
                for (const auto& [other, line] : seen.few)
                    seen.many.emplace(FoldKey(other, options_.codePage), line);
            auto [it, fresh] = seen.many.emplace(FoldKey(name, options_.codePage), lineNo);
            if (!fresh) first = it->second;
        }
        if (first)
            Fail(lineNo, "property " + QuoteToken(name, options_.codePage) + " given twice (line " +
                             std::to_string(first) + ")");
    }

    // lead: where the line's first byte that is no blank stands. The line is read and
    // checked, and left in the file's bytes.
    void AddProperty(Node& node, PropertiesSeen& seen, int lineNo, std::size_t lead) {
        const std::string_view text = line_.text;
        std::string_view name;
        std::size_t valueBegin = 0;
        switch (Node::ScanName(text, lead, options_.codePage, name, valueBegin)) {
            case Node::LineFault::None:
                break;
            case Node::LineFault::NoEquals:
                Fail(lineNo, "expected '=' after property name " +
                                 QuoteToken(FirstToken(text), options_.codePage));
            case Node::LineFault::NoName:
                Fail(lineNo, "expected property name before '='");
            case Node::LineFault::Unterminated:
                break;
        }
        // The controls' Index lines, for CheckIndexes: the first of each control's.
        const bool index =
            node.kind_ == NodeKind::Control && !seen.indexed && IsWord(name, "index");
        // A line the sink is told of is read whole, once; any other only checked to end, unless
        // it is an Index.
        if (sink_ && seen.control && seen.afterControl) GiveUp();
        const bool handed = sink_ && seen.control;
        std::string_view value;
        ValueKind kind = ValueKind::Empty;
        bool ends = false;
        if (index || handed) {
            ends = Node::ReadValue(text, valueBegin, options_.codePage, value, kind);
        } else {
            ends = Node::ValueEnds(text, valueBegin, options_.codePage);
        }
        if (!ends)
            Fail(lineNo, "unterminated string in value of " + QuoteToken(name, options_.codePage));
        CheckOnce(seen, name, lineNo);
        if (index) {
            seen.indexed = true;
            indexed_.push_back({&node, value, lineNo, seen.beginLine});
            if (handed) pending_.index = ParseIndex(value).value_or(-1);
        }
        if (handed) pendingLines_.push_back({name, value, kind});
        Advance();
    }

    // The control whose lines are being read, for the sink.
    void Pend(const Node& node) {
        pending_ = {node.Type(), node.Name(), node.Id(), node.Parent() ? node.Parent()->Id() : 0,
                    -1};
        pendingLines_.clear();
    }
    void Hand() {
        if (sink_) sink_->Add(pending_, pendingLines_);
    }
    void GiveUp() {
        sink_->GiveUp();
        sink_ = nullptr;
    }

    void CheckIndexes() {
        // (folded name, index) -> the member that holds it, the controls taken in file order
        // (their ids) as the messages name the later one
        std::stable_sort(indexed_.begin(), indexed_.end(), [](const auto& a, const auto& b) {
            return a.control->Id() < b.control->Id();
        });
        std::map<std::pair<std::string, int>, const IndexLine*> seen;
        for (const IndexLine& line : indexed_) {
            const Node& n = *line.control;
            auto value = ParseIndex(line.value);
            if (!value)
                Fail(line.line, "Index must be a whole number from 0 to 32767, got " +
                                    QuoteToken(line.value, options_.codePage));
            auto [it, fresh] =
                seen.emplace(std::make_pair(FoldKey(n.Name(), options_.codePage), *value), &line);
            if (!fresh)
                Fail(line.line, "control array " + QuoteToken(n.Name(), options_.codePage) +
                                    " already has Index " + std::to_string(*value) + " (line " +
                                    std::to_string(it->second->beginLine) + ")");
        }
    }

    std::shared_ptr<const std::string> bytes_;
    std::string_view text_;  // *bytes_
    std::string fileName_;
    ParseOptions options_;
    bool doubleByte_;
    ControlSink* sink_;
    ControlSink::Control pending_{};
    std::vector<Node::PropertyLine> pendingLines_;
    bool hasNul_;           // line_ holds a NUL
    std::size_t at_ = 0;    // where line_ starts
    std::size_t next_ = 0;  // where the line after it starts
    std::size_t pos_ = 0;   // line_'s number, from 0
    LineView line_;
    int depth_ = 0;
    std::vector<std::unique_ptr<Node>> children_;  // of the blocks being read, innermost last
    std::vector<int> misclosed_;                   // Begin lines of blocks closed at another indent
    // A control's first Index line: its value, its line and the control's Begin line.
    struct IndexLine {
        const Node* control;
        std::string_view value;
        int line;
        int beginLine;
    };
    std::vector<IndexLine> indexed_;
};

FormFile FormFile::Parse(std::shared_ptr<const std::string> bytes, std::string fileName,
                         ParseOptions options) {
    return FormParser::Read(std::move(bytes), std::move(fileName), options);
}

}  // namespace formfile
