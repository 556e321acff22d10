package com.velmora.tessara.kdmreplica;

import static com.velmora.tessara.kdmreplica.Fx.*;
import static org.junit.jupiter.api.Assertions.*;

import org.junit.jupiter.api.Test;

/** Process-wide features, definition properties. */
class FeaturesTest {

    @Test
    void featuresHaveDefaultsAndUnknownNamesListTheKnownOnes() {
        assertFalse(Replica.getFeature("validate"));
        assertTrue(Replica.getFeature("indent"));
        throwsWith(IllegalArgumentException.class, () -> Replica.setFeature("Indent", true), "'Indent'", "validate, indent");
        throwsWith(IllegalArgumentException.class, () -> Replica.setFeature(null, true), "null", "validate");
    }

    @Test
    void definitionPropertiesAreCopiedBothWays() {
        ClassDef c = new ClassDef("Part");
        String[] scopes = {"a", "b"};
        c.setScopeNames(scopes);
        scopes[0] = "z";
        c.getScopeNames()[1] = "z";
        assertArrayEquals(new String[] {"a", "b"}, c.getScopeNames());
        c.setScopeNames(null);
        assertEquals(0, c.getScopeNames().length);
        c.setQKAComment(null);
        assertEquals("", c.getQKAComment());
        throwsWith(IllegalArgumentException.class, () -> c.setScopeNames(new String[] {"a", null}), "element 1");
        throwsWith(IllegalArgumentException.class, () -> c.setClassType(null), "'Part'", "class type is null");
        AttributeDef a = new AttributeDef("ref", AttributeType.Relationship);
        String[] refs = {"r1"};
        a.setTargetRefs(refs);
        refs[0] = "x";
        assertArrayEquals(new String[] {"r1"}, a.getTargetRefs());
        assertEquals(AggregationType.Shared, a.getAggregationType());
    }
}
