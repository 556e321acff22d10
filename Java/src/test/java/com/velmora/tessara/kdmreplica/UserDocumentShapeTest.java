package com.velmora.tessara.kdmreplica;

import static org.junit.jupiter.api.Assertions.*;

import com.velmora.tessara.kdmreplica.DocumentShape.ClassShape;
import com.velmora.tessara.kdmreplica.DocumentShape.Group;
import com.velmora.tessara.kdmreplica.DocumentShape.Item;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import javax.xml.namespace.QName;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/**
 * A document read by a shape built by hand (no schema file): values, composition, lists, an
 * xs:choice, references and a derived type through xsi:type, read and written back equal; each
 * refusal of the reader names its place.
 */
class UserDocumentShapeTest {
    private static final String NS = "urn:shop";
    private static final String DOC = "<o:order xmlns:o='urn:shop' xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance'"
            + " id='o1' placed='2024-03-01'>\n"
            + "  <total>12.50</total>\n"
            + "  <line sku='A'><qty>2</qty><tags>red big</tags></line>\n"
            + "  <line sku='B' xsi:type='o:GiftLine'><qty>1</qty><wrap>AB01</wrap></line>\n"
            + "  <card>4111</card>\n"
            + "  <related>o1</related>\n"
            + "</o:order>\n";

    /** Order(id, placed date, total decimal, lines*, one of card|cash, related IDREFS); Line(sku, qty, tags list); GiftLine(Line) + wrap hex. */
    private static Replica replica() {
        Replica r = new Replica("shop");
        Model order = Fx.addClass(r, "Order", null);
        Fx.addAttr(order, "placed", AttributeType.Date, false).setFacets(builtin("date"));
        Fx.addAttr(order, "total", AttributeType.Decimal, false);
        Fx.addAttr(order, "lines", AttributeType.Relationship, true).setAggregationType(AggregationType.Composition);
        Fx.addAttr(order, "card", AttributeType.String, false);
        Fx.addAttr(order, "cash", AttributeType.Boolean, false);
        Fx.addAttr(order, "related", AttributeType.Relationship, true);
        Model line = Fx.addClass(r, "Line", null);
        Fx.addAttr(line, "sku", AttributeType.String, false);
        Fx.addAttr(line, "qty", AttributeType.Integer, false);
        Fx.addAttr(line, "tags", AttributeType.String, true).setFacets(builtin("token"));
        Model gift = Fx.addClass(r, "GiftLine", "Line");
        Fx.addAttr(gift, "wrap", AttributeType.Binary, false).setFacets(builtin("hexBinary"));
        Map<String, ClassShape> classes = new LinkedHashMap<>();
        List<Object> lineItems = List.of(value("qty", "qty", 1, 1, false), value("tags", "tags", 0, 1, true));
        List<Item> lineAttrs = List.of(value("sku", "sku", 1, 1, false));
        classes.put("Order", new ClassShape("Order",
                List.of(new Item(Item.Kind.ID, new QName("id"), null, 1, 1, false, null), value("placed", "placed", 0, 1, false)),
                new Group(Group.Kind.SEQUENCE, 1, 1, List.of(value("total", "total", 1, 1, false),
                        new Item(Item.Kind.CHILD, new QName("line"), "lines", 0, -1, false, "Line"),
                        new Group(Group.Kind.CHOICE, 1, 1, List.of(value("card", "card", 1, 1, false), value("cash", "cash", 1, 1, false))),
                        new Item(Item.Kind.REFERENCE, new QName("related"), "related", 0, 1, true, null))), null));
        classes.put("Line", new ClassShape("Line", lineAttrs, new Group(Group.Kind.SEQUENCE, 1, 1, lineItems), null));
        classes.put("GiftLine", new ClassShape("GiftLine", lineAttrs, new Group(Group.Kind.SEQUENCE, 1, 1,
                List.of(lineItems.get(0), lineItems.get(1), value("wrap", "wrap", 1, 1, false))), null));
        r.documentShape = new DocumentShape(NS, Map.of("o", NS, "xs", XmlNames.XS), false, false,
                Map.of(new QName(NS, "order"), "Order"), classes);
        return r;
    }

    private static Facets builtin(String name) {
        Facets.Builder b = new Facets.Builder();
        b.builtin = name;
        return b.build();
    }

    private static Item value(String element, String attribute, int min, int max, boolean list) {
        return new Item(Item.Kind.VALUE, new QName(element), attribute, min, max, list, null);
    }

    private static Replica read(String doc) {
        Replica r = replica();
        DocumentReader.read(r, r.documentShape, XmlInput.Src.ofString("document", doc, "readDocumentString"));
        return r;
    }

    @ParameterizedTest(name = "{0}")
    @CsvSource(delimiter = '|', value = {
        "as read|",
        "written by the schema's prefixes|order",
    })
    void readsAndWritesBackTheSameContent(String what, String root) throws Exception {
        Replica r = read(DOC);
        Instance o = r.findInstance("o1");
        assertEquals(new java.math.BigDecimal("12.50"), o.getValue("total"));
        assertEquals(2, ((Instance[]) o.getValue("lines")).length);
        assertEquals("GiftLine", ((Instance[]) o.getValue("lines"))[1].getClassDef().getClassName());
        assertSame(o, ((Instance[]) o.getValue("related"))[0]);
        if (root != null) {
            r.documentElement = null;
        }
        String out = DocumentWriter.write(r, root);
        assertEquals(Fx.canonical(DOC), Fx.canonical(out), out);
    }

    @ParameterizedTest(name = "{0}")
    @CsvSource(delimiter = '|', value = {
        "element out of order|<total>12.50</total>|<card>1</card><total>1</total>|2:9|element 'card' is not expected here in element 'o:order': expected 'total'",
        "missing required element|<qty>2</qty>||3:23|element 'tags' is not expected here in element 'line': expected 'qty'",
        "both of a choice|<card>4111</card>|<card>1</card><cash>true</cash>|5:23|element 'cash' is not expected here in element 'o:order'",
        "neither of a choice|<card>4111</card>||6:12|element 'related' is not expected here in element 'o:order': expected 'card', 'cash'",
        "unknown attribute|sku='A'|sku='A' colour='red'|3:30|element 'line' has no attribute 'colour'",
        "missing required attribute|sku='B' ||4:32|element 'line' lacks its required attribute 'sku'",
        "a text for a number|<qty>1</qty>|<qty>one</qty>|4:44|the value 'one' of 'Line.qty' is not an xs:int",
        "an unresolved reference|<related>o1</related>|<related>o1 o9</related>|6:12|the reference 'o9' of 'Order.related' names no element",
        "a type not derived|o:GiftLine|o:Order|4:36|xsi:type 'o:Order' does not derive from the element's type 'Line'",
        "a DOCTYPE|<o:order|<!DOCTYPE o:order []><o:order|1:23|DOCTYPE",
    })
    void refusesWithItsPlace(String what, String from, String to, String place, String message) {
        String doc = DOC.replace(from, to == null ? "" : to);
        XmlDocumentException e = assertThrows(XmlDocumentException.class, () -> read(doc), what);
        assertTrue(e.getMessage().contains(message), e.getMessage());
        assertTrue(e.getMessage().startsWith("the document string at line " + place.replace(":", ", column ") + ": "),
                e.getMessage());
    }
}
