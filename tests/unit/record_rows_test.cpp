// The compact form of record lists: what the page makes again from it is the plain result, key
// for key and value for value, however the text is cut into pieces.
#include "host/record_rows.h"

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <vector>

namespace tavro {
namespace {

using Ordered = nlohmann::ordered_json;

// The reply body for `json` handed over in pieces of `cut` bytes.
std::string compact(std::string_view json, std::size_t cut) {
    std::string body;
    RecordRowsWriter rows(16, [&body](std::string_view piece) {
        body += piece;
        return true;
    });
    for (std::size_t at = 0; at < json.size(); at += cut)
        EXPECT_TRUE(rows.write(json.substr(at, cut)));
    EXPECT_TRUE(rows.finish());
    return body;
}

// The result as the page makes it again from a reply body.
Ordered result_of(const std::string& body) {
    Ordered reply = Ordered::parse(body);
    if (reply.contains("ok")) return reply["ok"];
    const Ordered& form = reply.at("rows");
    // A text or list column's row holds a new value or the index of one sent before.
    std::map<std::size_t, std::vector<Ordered>> tables;
    for (const char* kind : {"texts", "lists"})
        for (const auto& k : form.at(kind)) tables[k.get<std::size_t>()];
    Ordered out = Ordered::array();
    for (const auto& row : form.at("rows")) {
        Ordered record = Ordered::object();
        if (row.is_array()) {
            EXPECT_EQ(row.size(), form.at("keys").size());
            for (std::size_t k = 0; k < row.size(); ++k) {
                Ordered value = row[k];
                if (auto table = tables.find(k); table != tables.end()) {
                    if (value.is_number_unsigned()) {
                        value = table->second.at(value.get<std::size_t>());
                        // The page copies only the list itself.
                        if (value.is_array()) {
                            for (const auto& item : value) EXPECT_FALSE(item.is_structured());
                        }
                    } else if (!value.is_null()) {
                        table->second.push_back(value);
                    }
                }
                record[form["keys"][k].get<std::string>()] = value;
            }
        }
        out.push_back(std::move(record));
    }
    for (const auto& other : form.at("others")) out[other[0].get<std::size_t>()] = other[1];
    return out;
}

TEST(RecordRows, GivesBackThePlainResult) {
    struct Case {
        const char* json;
        const char* form;    // the body's key
        std::size_t others;  // elements that go as they are
    };
    const Case cases[] = {
        {R"([{"a":1}])", "rows", 0},
        {R"([{"id":1,"name":"x","n":null},{"id":2,"name":"y","n":null}])", "rows", 0},
        {R"([{"list":[],"more":["a","b"]},{"list":[1,[2,[3]]],"more":[]}])", "rows", 0},
        {R"([{"f":-1.5e-3,"i":18446744073709551615,"b":true},{"f":-0,"i":-9,"b":false}])", "rows",
         0},
        {R"([{"t":"\u00e9t\u00e9 \"q\" ,]}[{"},{"t":"日本語 \\ \/ ] } ,"}])", "rows", 0},
        {R"([{"o":{"x":{"y":[{}]}},"s":"{"},{"o":{},"s":"]"}])", "rows", 0},
        {R"([{},{}])", "rows", 0},
        {R"([{"k\"ey":1,"é":2},{"k\"ey":3,"é":4}])", "rows", 0},
        {" [ {\"a\":1} , {\"a\":2} ] ", "rows", 0},
        {"[]", "rows", 0},
        // Records whose keys differ from the first one's, and elements that are no records.
        {R"([{"a":1,"b":2},{"b":2,"a":1}])", "rows", 1},
        {R"([{"a":1,"b":2},{"a":1},{"a":1,"b":2,"c":3},{"c":1,"b":2}])", "rows", 3},
        {R"([{"a":1},[1],2,"s",null,{"a":[3]}])", "rows", 4},
        {R"([{"a" : 1}])", "rows", 1},
        // Texts that repeat, in text columns: those whose value in the first record is a
        // string. Any other value than a text or null there sends the record as it is, and
        // the texts it holds are no earlier texts for the rows after it.
        {R"([{"a":"x","n":1},{"a":"x","n":2},{"a":"y","n":3},{"a":"x","n":"x"}])", "rows", 0},
        {R"([{"a":"x"},{"a":null},{"a":"x"},{"a":null}])", "rows", 0},
        {R"([{"a":null},{"a":"x"},{"a":"x"}])", "rows", 0},
        {R"([{"a":"x","b":"p"},{"a":"y","b":5},{"a":"y","b":"p"},{"a":"y","b":"p"}])", "rows", 1},
        {R"([{"a":"x"},{"a":0},{"a":1.5},{"a":true},{"a":{}},{"a":["x"]},{"a":"x"}])", "rows", 5},
        {R"([{"t":"\u00e9"},{"t":"é"},{"t":"\u00e9"},{"t":"é"},{"t":"\\\""},{"t":"\\\""}])", "rows",
         0},
        {R"([{"a":"0","b":"1"},{"a":"1","b":"0"},{"a":"0","b":"0"},{"a":"","b":""},{"a":"","b":""}])",
         "rows", 0},
        {R"([3,{"a":"x"},{"a":"x"}])", "ok", 0},
        // Lists likewise: those holding lists or records go whole each time.
        {R"([{"l":["a"],"n":1},{"l":["a"],"n":2},{"l":[],"n":3},{"l":[],"n":4},{"l":["a"],"n":5}])",
         "rows", 0},
        {R"([{"l":[1,"]",{"a":["b"]}]},{"l":[1,"]",{"a":["b"]}]},{"l":["[x"]},{"l":["[x"]}])",
         "rows", 0},
        {R"([{"l":[[1]]},{"l":null},{"l":[[1]]},{"l":["a"]},{"l":["a"]},{"l":"a"},{"l":0}])",
         "rows", 2},
        {R"([{"l":["a"],"t":"a"},{"l":"a","t":"a"},{"l":["a"],"t":["a"]},{"l":["a"],"t":"a"}])",
         "rows", 2},
        {R"([{"a":"x"},3,{"a":"x"},{"b":"x"},{"a":"x"}])", "rows", 2},
        // Results that are no list of records.
        {R"([7,[{"a":1}],{"a":1},{"a":2}])", "ok", 0},
        {R"([1,2])", "ok", 0},
        {R"(["/a.mp3","/b.mp3"])", "ok", 0},
        {R"({"a":[{"b":1}]})", "ok", 0},
        {R"("text")", "ok", 0},
        {"null", "ok", 0},
        {"12", "ok", 0},
    };
    for (const auto& c : cases) {
        for (std::size_t cut :
             {std::size_t{1}, std::size_t{3}, std::size_t{7}, std::string_view(c.json).size()}) {
            std::string body = compact(c.json, cut);
            SCOPED_TRACE(testing::Message() << c.json << " in pieces of " << cut << ": " << body);
            Ordered reply = Ordered::parse(body);
            ASSERT_TRUE(reply.contains(c.form));
            if (reply.contains("rows")) {
                EXPECT_EQ(reply["rows"]["others"].size(), c.others);
            }
            EXPECT_EQ(result_of(body), Ordered::parse(c.json));
        }
    }
}

// A text or list column's repeats go as indexes, also far into a long list; a column of nearly all
// distinct texts stops being looked up, and its texts still come back in their places.
TEST(RecordRows, RepeatedTextsGoOnce) {
    Ordered list = Ordered::array();
    for (int i = 0; i < 10000; ++i) {
        list.push_back({{"id", i},
                        {"title", i < 9000 ? "Title " + std::to_string(i) : "Title 5"},
                        {"artist", "Artist " + std::to_string(i % 7)},
                        {"names", {"Artist " + std::to_string(i % 7), "Artist 0"}},
                        {"cover", i % 3 ? Ordered() : Ordered("Title 5")}});
    }
    const std::string json = list.dump();
    for (std::size_t cut : {std::size_t{5}, json.size()}) {
        const std::string body = compact(json, cut);
        EXPECT_EQ(result_of(body), list);
        auto count = [&body](std::string_view text) {
            std::size_t n = 0;
            for (auto at = body.find(text); at != std::string::npos; at = body.find(text, at + 1))
                ++n;
            return n;
        };
        EXPECT_EQ(count("\"Artist 3\""), 2u);
        EXPECT_EQ(count("[\"Artist 3\",\"Artist 0\"]"), 1u);
        EXPECT_EQ(count("\"Title 5\""), 1u + 1000u + 1u);
    }
}

TEST(RecordRows, TextCutShortIsAFailure) {
    for (const char* json : {"", "[", R"([{"a":1})", R"([{"a":"open}])"}) {
        RecordRowsWriter rows(16, [](std::string_view) { return true; });
        rows.write(json);
        EXPECT_FALSE(rows.finish()) << json;
    }
}

TEST(RecordRows, StopsWhenAPieceCannotGo) {
    int pieces = 0;
    RecordRowsWriter rows(8, [&pieces](std::string_view) { return ++pieces < 2; });
    EXPECT_FALSE(rows.write(R"([{"a":"a long enough value"},{"a":"and another one"}])"));
    EXPECT_FALSE(rows.finish());
    EXPECT_EQ(pieces, 2);
}

TEST(RecordRows, OnlyStreamedResultsHaveTheForm) {
    Reply streamed;
    streamed.encoder = [](JsonWriter& w) {
        w.raw(R"([{"id":1,"tags":["x"]},{"id":2,"tags":[]}])");
    };
    EXPECT_TRUE(has_record_rows_form(streamed));
    EXPECT_EQ(result_of(record_rows_body(streamed)),
              Ordered::parse(R"([{"id":1,"tags":["x"]},{"id":2,"tags":[]}])"));
    streamed.ok = false;
    EXPECT_FALSE(has_record_rows_form(streamed));
    EXPECT_FALSE(has_record_rows_form(Reply::value(std::vector<int>{1, 2})));
}

}  // namespace
}  // namespace tavro
