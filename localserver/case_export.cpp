/*
 * Writes the stored cases for analysis elsewhere, as CSV or JSON lines, either to any stream or to
 * a new private file. ExportCases picks the columns once with columnsFor and reads the pseudonym
 * key once. It then walks registry.forEachCase and parses each record with ParseFlatObject. A
 * RecordView turns each column of the record into a Cell, which is written as a CSV row or a JSON
 * object. ExportCasesToFile creates the file with O_EXCL, writes through FdBuffer and fsyncs it,
 * and unlinks the partial file on any failure.
 */
#include "case_export.h"

#include <fcntl.h>
#include <unistd.h>

#include <QString>
#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <streambuf>
#include <vector>

#include "deidentify.h"
#include "json_input.h"
#include "registry.h"

// Quotes are doubled inside the quotes: a"b,c becomes "a""b,c".
std::string CsvField(const std::string& value) {
    if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
    std::string out = "\"";
    for (char c : value) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::string CsvTextField(const std::string& value) {
    // The apostrophe is added before quoting: -1,5 becomes '-1,5 and then, since it holds a comma,
    // "'-1,5".
    if (!value.empty() && std::strchr("=+-@\t\r", value[0])) return CsvField("'" + value);
    return CsvField(value);
}

namespace {

std::string fieldText(const ScalarValue& v) {
    switch (v.type) {
    case ScalarValue::Type::Null: return {};
    case ScalarValue::Type::Bool: return v.flag ? "true" : "false";
    case ScalarValue::Type::Integer:
    case ScalarValue::Type::Float:
    case ScalarValue::Type::String: return v.text;
    }
    return {};
}

std::string csvCell(const ScalarValue& v) {
    // Only String values get the formula guard; a stored Integer -3 is written as plain -3.
    return v.type == ScalarValue::Type::String ? CsvTextField(v.text) : CsvField(fieldText(v));
}

nlohmann::ordered_json jsonValue(const ScalarValue& v) {
    switch (v.type) {
    case ScalarValue::Type::Null: return nullptr;
    case ScalarValue::Type::Bool: return v.flag;
    case ScalarValue::Type::Integer: return v.integer;
    // A float is carried as its stored text and becomes a JSON number by parsing that text.
    case ScalarValue::Type::Float: return nlohmann::ordered_json::parse(v.text);
    case ScalarValue::Type::String: return v.text;
    }
    return nullptr;
}

struct Column {
    std::string member;
    Treatment treatment;
    std::string name;
};

// The columns of the export in member order; a member without a decided
// treatment is left out.
std::vector<Column> columnsFor(ExportFields fields) {
    // Whole keeps every member under its own name. Deidentified keeps a member only if a
    // DeidentifiedMembers entry names it with a treatment other than Dropped, and names the column
    // after that entry; each such entry adds a column.
    std::vector<Column> columns;
    for (const auto& m : Covid19Members()) {
        if (fields == ExportFields::Whole) {
            columns.push_back({m.name, Treatment::Kept, m.name});
            continue;
        }
        for (const auto& d : DeidentifiedMembers())
            if (d.member == m.name && d.treatment != Treatment::Dropped) columns.push_back({m.name, d.treatment, d.column});
    }
    return columns;
}

// The written value of one column of a record.
struct Cell {
    // Points into the parsed record, or to the static empty value, so a Cell must not outlive the
    // record it came from.
    const ScalarValue* stored = nullptr;  // Kept
    std::optional<std::string> derived;   // Pseudonym, Age; nothing for an age that cannot be worked out
};

class RecordView {
public:
    RecordView(const FlatObject& record, const std::string& key) : m_record(record), m_key(key) {}

    Cell cell(const Column& c) const {
        switch (c.treatment) {
        case Treatment::Kept: return {value(c.member), {}};
        case Treatment::Pseudonym: {
            const QString v = QString::fromStdString(text(c.member));
            // Only paciente_cpf is keyed and labelled as a CPF; every other pseudonym member goes
            // through crmKey with the label "crm".
            const bool cpf = c.member == "paciente_cpf";
            return {nullptr, Pseudonym(m_key, cpf ? "cpf" : "crm", cpf ? Registry::cpfKey(v) : Registry::crmKey(v))};
        }
        case Treatment::Age: {
            // The age is worked out from the member and two other members' dates; when AgeInYears
            // gives nothing, the cell has neither a stored nor a derived value.
            auto age = AgeInYears(text(c.member), text("data_ini_sint_grip"), text("data_ultima_alteracao"));
            return {nullptr, age ? std::optional<std::string>(std::to_string(*age)) : std::nullopt};
        }
        case Treatment::Dropped: break;
        }
        return {};
    }

private:
    const ScalarValue* value(const std::string& member) const {
        // A missing member reads as a default ScalarValue instead of failing, and its address
        // stays valid.
        static const ScalarValue none;
        auto it = m_record.members.find(member);
        return it == m_record.members.end() ? &none : &it->second;
    }
    std::string text(const std::string& member) const { return fieldText(*value(member)); }

    const FlatObject& m_record;
    // Held by reference: the key string must outlive the view, as the one in ExportCases does for
    // the whole export.
    const std::string& m_key;
};

// Writes to a file descriptor through a buffer of its own.
class FdBuffer : public std::streambuf {
public:
    explicit FdBuffer(int fd) : m_fd(fd) { setp(m_buffer, m_buffer + sizeof m_buffer); }
    ~FdBuffer() override { sync(); }

protected:
    // Called when the buffer is full: it writes the buffer out first, then stores c at the start
    // of the emptied buffer. Returning eof on a failed write makes the ostream go bad, which
    // ExportCases turns into an exception.
    int_type overflow(int_type c) override {
        if (sync() != 0) return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override {
        // Partial writes are resumed and EINTR is retried; a zero-byte write counts as failure.
        // The buffer is reset only after everything is written.
        for (char* p = pbase(); p < pptr();) {
            ssize_t n = ::write(m_fd, p, static_cast<size_t>(pptr() - p));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return -1;
            p += n;
        }
        setp(m_buffer, m_buffer + sizeof m_buffer);
        return 0;
    }

private:
    int m_fd;
    char m_buffer[1 << 16];
};

}  // namespace

long ExportCases(Registry& registry, std::ostream& out, ExportFormat format, const std::string& since,
                 ExportFields fields) {
    const auto& members = Covid19Members();
    const auto columns = columnsFor(fields);
    // Read once; it never reaches the output.
    const std::string key = fields == ExportFields::Deidentified ? registry.pseudonymKey() : std::string();
    // Whole JSON lines copy each stored text byte for byte without parsing it; every other
    // combination parses each record.
    const bool asStored = fields == ExportFields::Whole && format == ExportFormat::Jsonl;
    if (format == ExportFormat::Csv) {
        for (size_t i = 0; i < columns.size(); ++i) out << (i ? "," : "") << CsvField(columns[i].name);
        out << "\r\n";
    }
    long count = 0;
    registry.forEachCase(since, [&](const std::string& json) {
        if (asStored) {
            out << json << '\n';
        } else {
            std::string error;
            auto record = ParseFlatObject(json, members, error);
            // The server stored only records that passed this same check.
            if (!record) throw std::runtime_error("a stored case cannot be read: " + error);
            const RecordView view(*record, key);
            if (format == ExportFormat::Csv) {
                for (size_t i = 0; i < columns.size(); ++i) {
                    const Cell cell = view.cell(columns[i]);
                    // Derived values skip the apostrophe guard; an age that cannot be worked out
                    // becomes an empty field.
                    out << (i ? "," : "") << (cell.stored ? csvCell(*cell.stored) : CsvField(cell.derived.value_or("")));
                }
                out << "\r\n";
            } else {
                nlohmann::ordered_json line = nlohmann::ordered_json::object();
                for (const auto& column : columns) {
                    const Cell cell = view.cell(column);
                    if (cell.stored)
                        line[column.name] = jsonValue(*cell.stored);
                    else if (column.treatment == Treatment::Age && cell.derived)
                        line[column.name] = std::stoi(*cell.derived);
                    else if (cell.derived)
                        line[column.name] = *cell.derived;
                    else
                        line[column.name] = nullptr;
                }
                // Invalid UTF-8 in a value is replaced by U+FFFD instead of making dump throw.
                out << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
            }
        }
        // Checked after each record, so a failed write stops the walk at once and count holds only
        // the records written.
        if (!out) throw std::runtime_error("cannot write the export");
        ++count;
    });
    out.flush();
    if (!out) throw std::runtime_error("cannot write the export");
    return count;
}

long ExportCasesToFile(Registry& registry, const std::string& path, ExportFormat format, const std::string& since,
                       ExportFields fields) {
    // O_EXCL refuses an existing file and a link alike: nothing is overwritten or followed.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST) throw std::runtime_error(path + " exists already; export never replaces a file");
        throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
    }
    long count = 0;
    try {
        {
            // The inner scope destroys the buffer, which writes any remaining bytes, before fsync
            // runs.
            FdBuffer buffer(fd);
            std::ostream out(&buffer);
            count = ExportCases(registry, out, format, since, fields);
        }
        // fsync comes before the count is returned, so a success means the data has reached the
        // disk.
        if (::fsync(fd) != 0) throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
    } catch (...) {
        ::close(fd);
        ::unlink(path.c_str());
        throw;
    }
    // A failing close also removes the file. errno is saved first because unlink may overwrite it.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(path.c_str());
        throw std::runtime_error("cannot write " + path + ": " + std::strerror(error));
    }
    return count;
}
