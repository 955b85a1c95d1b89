#!/usr/bin/perl
# Prints a table as Perl's XBase module reads it, as JSON: its fields and, per
# record in file order, the deleted flag and the values.
use strict;
use warnings;
use XBase;
use JSON::PP;
use Encode qw(decode);

my $table = XBase->new(name => $ARGV[0]) or die XBase->errstr;
my @names = $table->field_names;
my @types = $table->field_types;
my @lengths = $table->field_lengths;
my @decimals = $table->field_decimals;
my @fields = map { [$names[$_], $types[$_], $lengths[$_] + 0, $decimals[$_] + 0] } 0 .. $#names;
my @records;
for my $i (0 .. $table->last_record) {
    my ($deleted, @values) = $table->get_record($i);
    my %row;
    for my $n (0 .. $#names) {
        my $v = $values[$n];
        $v = decode('cp1252', $v) if defined $v && $types[$n] =~ /[CM]/;
        $row{$names[$n]} = $v;
    }
    push @records, { deleted => $deleted ? JSON::PP::true : JSON::PP::false, values => \%row };
}
print JSON::PP->new->ascii->canonical->encode({ fields => \@fields, records => \@records });
