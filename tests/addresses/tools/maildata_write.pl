#!/usr/bin/perl
# Writes an address table through Perl's XBase module: the twelve address
# columns, one record per input line of tab-separated values (the last one
# the LIST flag, T or F).
use strict;
use warnings;
use XBase;

my ($path, $rows) = @ARGV;
my $table = XBase->create(
    name => $path,
    field_names => [qw(TYPE FIRSTNAME LASTNAME COMPANY ADDRESS1 ADDRESS2 CITY STATE ZIP PHONE EMAIL LIST)],
    field_types => [('C') x 11, 'L'],
    field_lengths => [5, 20, 20, 35, 35, 35, 20, 2, 10, 12, 42, 1],
    field_decimals => [(0) x 12],
) or die XBase->errstr;
open(my $in, '<', $rows) or die "$rows: $!";
my $n = 0;
while (my $line = <$in>) {
    chomp $line;
    my @values = split /\t/, $line, -1;
    $values[11] = $values[11] eq 'T' ? 1 : 0;
    $table->set_record($n++, @values) or die $table->errstr;
}
$table->close;
