// Method responses as a hostile store could send them: each is read as the
// grammar says or refused as a parse failure, never a crash.
#include "platform/XMLRPCReply.h"

#include <gtest/gtest.h>

#include "platform/XMLRPCClient.h"

using platform::Array;
using platform::Data;
using platform::Date;
using platform::Dictionary;
using platform::Value;
using platform::XMLRPCResponse;

namespace {

std::string reply(const std::string& value) {
  return "<?xml version=\"1.0\"?><methodResponse><params><param><value>" + value +
         "</value></param></params></methodResponse>";
}

std::string nestedArrays(size_t depth) {
  std::string v;
  for (size_t i = 0; i < depth; ++i) v += "<array><data><value>";
  v += "x";
  for (size_t i = 0; i < depth; ++i) v += "</value></data></array>";
  return reply(v);
}

}  // namespace

TEST(XMLRPCReply, ValuesOfEveryType) {
  struct Case {
    const char* name;
    std::string body;
    Value want;
  } cases[] = {
      {"untyped text", reply("plain &amp; simple"), Value("plain & simple")},
      {"string", reply("\n  <string>a&#13;b</string>\n"), Value("a\rb")},
      {"empty string", reply("<string/>"), Value("")},
      {"declared ISO-8859-1", "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>" + reply("caf\xe9").substr(21),
       Value("caf\xc3\xa9")},
      {"int", reply("<int>-42</int>"), Value(-42)},
      {"i4", reply("<i4>+7</i4>"), Value(7)},
      {"i8", reply("<i8>9223372036854775807</i8>"), Value(int64_t{INT64_MAX})},
      {"boolean", reply("<boolean>1</boolean>"), Value(true)},
      {"double", reply("<double>-2.5e3</double>"), Value(-2500.0)},
      {"dateTime", reply("<dateTime.iso8601>20240102T03:04:05</dateTime.iso8601>"), Value(Date{1704164645})},
      {"base64", reply("<base64>AAEC\n/w==</base64>"), Value(Data{0, 1, 2, 255})},
      {"nil", reply("<nil/>"), Value()},
      {"array", reply("<array><data><value><int>1</int></value><value>two</value></data></array>"),
       Value(Array{1, "two"})},
      {"struct", reply("<struct><member><name>a</name><value><int>1</int></value></member></struct>"),
       Value(Dictionary{{"a", 1}})},
      {"64 levels", nestedArrays(64), [] {
         Value v("x");
         for (int i = 0; i < 64; ++i) v = Value(Array{v});
         return v;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    auto r = platform::readXMLRPCReply(c.body, nullptr, &error);
    ASSERT_TRUE(r) << error;
    EXPECT_FALSE(r->fault);
    EXPECT_EQ(r->value, c.want);
  }
  auto fault = XMLRPCResponse::fromBody(
      "<methodResponse><fault><value><struct><member><name>faultCode</name><value><int>4</int></value></member>"
      "<member><name>faultString</name><value><string>No.</string></value></member></struct></value></fault>"
      "</methodResponse>");
  EXPECT_TRUE(fault.isFault());
  EXPECT_EQ(fault.faultCode(), Value(4));
  EXPECT_EQ(fault.faultString(), "No.");
}

TEST(XMLRPCReply, HostileRepliesAreParseFailures) {
  std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaaaaaaaaaaaaaa\">";
  for (char e = 'b'; e <= 'j'; ++e) {
    std::string refs;
    for (int i = 0; i < 10; ++i) refs += std::string("&") + char(e - 1) + ";";
    laughs += std::string("<!ENTITY ") + e + " \"" + refs + "\">";
  }
  laughs += "]>" + reply("&j;").substr(21);
  struct Case {
    const char* name;
    std::string body;
  } cases[] = {
      {"i8 that is not a number", "<methodResponse><params><param><value><i8>1x</i8></value></param></params>"
                                  "</methodResponse>"},
      {"100,000 nested arrays", nestedArrays(100000)},
      {"65 nested arrays", nestedArrays(65)},
      {"entities", laughs},
      {"document type only", "<!DOCTYPE methodResponse>" + reply("x")},
      {"not UTF-8", reply("\xff\xfe")},
      {"UTF-16", std::string("\xff\xfe<\0m\0", 6)},
      {"NUL inside", reply(std::string("a\0b", 3))},
      {"not XML", "this is not XML at all"},
      {"empty", ""},
      {"another root", "<methodCall><params/></methodCall>"},
      {"no params", "<methodResponse/>"},
      {"two params", "<methodResponse><params><param><value>a</value></param><param><value>b</value></param>"
                     "</params></methodResponse>"},
      {"int out of range", reply("<int>2147483648</int>")},
      {"int with spaces", reply("<int> 1</int>")},
      {"i8 out of range", reply("<i8>9223372036854775808</i8>")},
      {"double overflowing", reply("<double>1e999</double>")},
      {"double that is not a number", reply("<double>nan</double>")},
      {"hexadecimal double", reply("<double>0x10</double>")},
      {"boolean 2", reply("<boolean>2</boolean>")},
      {"base64 with other characters", reply("<base64>AA*=</base64>")},
      {"dateTime that is not one", reply("<dateTime.iso8601>2024-13-01T00:00:00</dateTime.iso8601>")},
      {"unknown type", reply("<script>x</script>")},
      {"two types", reply("<int>1</int><int>2</int>")},
      {"text beside a type", reply("a<int>1</int>")},
      {"markup inside a string", reply("<string>a<b/></string>")},
      {"array without data", reply("<array><value>1</value></array>")},
      {"member without value", reply("<struct><member><name>a</name></member></struct>")},
      {"fault without code", "<methodResponse><fault><value><struct></struct></value></fault></methodResponse>"},
      {"fault code not a number",
       "<methodResponse><fault><value><struct><member><name>faultCode</name><value><i8>1x</i8></value></member>"
       "<member><name>faultString</name><value>x</value></member></struct></value></fault></methodResponse>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    XMLRPCResponse r = XMLRPCResponse::fromBody(c.body);
    EXPECT_TRUE(r.parseFailed());
    EXPECT_FALSE(r.isFault());
    EXPECT_TRUE(r.object().isNull());
  }
  EXPECT_NE(XMLRPCResponse::fromBody("this is not XML at all").parseErrorCode(), 0);
  EXPECT_TRUE(XMLRPCResponse::fromBody(reply(std::string(platform::XMLRPCConnectionManager::kMaxReplyBytes, 'x')))
                  .parseFailed());
}
